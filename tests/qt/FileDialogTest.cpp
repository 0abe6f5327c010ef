// The centred file dialog: where it goes, what it asks and what it gives back.

#include "FileDialog.h"

#include "CommandIds.h"
#include "QtFileDialog.h"
#include "ShellFixture.h"

#include <QApplication>
#include <QTreeWidget>

TEST(FileFilters, TypeListIsSplitIntoDescriptionsAndPatterns) {
    const auto filters = ParseFilter("Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].description, "Tallnox RatiobooksFile (*.rbk)");
    EXPECT_EQ(filters[0].patterns, std::vector<std::string>{"*.rbk"});
    EXPECT_EQ(filters[1].description, "All Files (*.*)");
    EXPECT_EQ(filters[1].patterns, std::vector<std::string>{"*.*"});
    EXPECT_TRUE(ParseFilter(nullptr).empty());
    EXPECT_EQ(ParseFilter("Two (*.a;*.b)|*.a;*.b||")[0].patterns,
              (std::vector<std::string>{"*.a", "*.b"}));

    EXPECT_EQ(QtNameFilters(filters),
              (QStringList{"Tallnox RatiobooksFile (*.rbk)", "All Files (*)"}));
}

struct ExtensionCase {
    const char* typed;
    bool openDialog;
    bool plainExists;
    bool extendedExists;
    const char* expected;
};

class DefaultExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(DefaultExtensionTest, NameWithoutExtensionGetsTheDialogsExtension) {
    TempFolder folder;
    const ExtensionCase& c = GetParam();
    if (c.plainExists)
        WriteBytes(folder / c.typed, {1});
    if (c.extendedExists)
        WriteBytes(folder / (std::string(c.typed) + ".rbk"), {1});
    EXPECT_EQ(WithDefaultExtension(folder / c.typed, ExtensionOf("*.rbk"), c.openDialog),
              folder / c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, DefaultExtensionTest,
                         ::testing::Values(ExtensionCase{"book", false, false, false, "book.rbk"},
                                           // Typed names that exist are kept, in every dialog.
                                           ExtensionCase{"book", false, true, false, "book"},
                                           ExtensionCase{"book", false, true, true, "book"},
                                           ExtensionCase{"book", false, false, true, "book.rbk"},
                                           ExtensionCase{"book.old", false, false, false,
                                                         "book.old"},
                                           ExtensionCase{"book", true, false, true, "book.rbk"},
                                           ExtensionCase{"book", true, true, true, "book"},
                                           ExtensionCase{"book", true, false, false, "book"}));

TEST(FileFilters, DefaultExtensionArgumentBecomesAPlainExtension) {
    EXPECT_EQ(ExtensionOf("*.met"), "met");
    EXPECT_EQ(ExtensionOf(".rbk"), "rbk");
    EXPECT_EQ(ExtensionOf("*.*"), "");
    EXPECT_EQ(ExtensionOf(nullptr), "");
}

TEST_F(ShellTest, InitialFileNameIsCutTo259Characters) {
    const std::string longName = "/" + std::string(300, 'n');
    AFCFileDialog dialog(dialogs, true, "*.rbk", longName, 0, nullptr, frame);
    EXPECT_EQ(dialog.InitialFileName(), longName.substr(0, 259));
    dialogs.CancelFile();
    EXPECT_EQ(dialog.DoModal(), kIdCancel);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].request.initialFileName.size(), 259u);
}

TEST_F(ShellTest, MainWindowIsDisabledWhileTheDialogIsOpenAndFocusComesBack) {
    Activate();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    bool focusWhileOpen = true;
    dialogs.onBox = [&](const ShellBox&) {
        focusWhileOpen = QApplication::focusWidget() == focused;
    };
    dialogs.ChooseFile(folder / "picked.met");
    AFCFileDialog dialog(dialogs, false, "*.met", folder / "clients.met",
                         DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly, kClientsMetFilter,
                         frame);
    dialog.title = "A title";
    ASSERT_EQ(dialog.DoModal(), kIdOk);
    EXPECT_FALSE(dialogs.boxes[0].parentEnabled);
    EXPECT_FALSE(focusWhileOpen);
    EXPECT_EQ(dialogs.boxes[0].caption, "A title");
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(dialog.GetPathName(), folder / "picked.met");
    EXPECT_EQ(dialog.GetFileName(), "picked.met");
}

struct FitCase {
    QSize wanted;
    QSize minimum;
    QSize available;
    QSize expected;
};

class FittedSizeTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedSizeTest, NoLargerThanTheScreenNoSmallerThanItsContents) {
    EXPECT_EQ(FittedSize(GetParam().wanted, GetParam().minimum, GetParam().available),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FittedSizeTest,
    ::testing::Values(FitCase{{624, 412}, {400, 300}, {1024, 768}, {624, 412}},
                      // A 1024 x 768 screen at scale factor 2.
                      FitCase{{624, 412}, {400, 300}, {512, 384}, {512, 384}},
                      FitCase{{624, 412}, {400, 300}, {700, 384}, {624, 384}},
                      // Smaller than its contents need: the contents win, the corner stays on.
                      FitCase{{624, 412}, {400, 300}, {320, 240}, {400, 300}}));
