// What the file dialog makes of the program's requests: its type list, the extension a typed
// name receives, and its size on a small screen. The dialog itself is QtDialogsTest's.

#include "QtFileDialog.h"
#include "ShellFixture.h"

// The type list alternates descriptions and patterns between bars, and a double bar ends it, so
// four fields give two filters.
TEST(FileFilters, TypeListIsSplitIntoDescriptionsAndPatterns) {
    const auto filters = ParseFilter("Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].description, "Tallnox RatiobooksFile (*.rbk)");
    EXPECT_EQ(filters[0].patterns, std::vector<std::string>{"*.rbk"});
    EXPECT_EQ(filters[1].description, "All Files (*.*)");
    EXPECT_EQ(filters[1].patterns, std::vector<std::string>{"*.*"});
    EXPECT_TRUE(ParseFilter("").empty());
    // One description can carry several patterns, parted by semicolons.
    EXPECT_EQ(ParseFilter("Two (*.a;*.b)|*.a;*.b||")[0].patterns,
              (std::vector<std::string>{"*.a", "*.b"}));

    // "*.*" becomes "*" for Qt, where the dot would be taken literally and would hide names
    // without one.
    EXPECT_EQ(QtNameFilters(filters),
              (QStringList{"Tallnox RatiobooksFile (*.rbk)", "All Files (*)"}));
}

// One typed name and the files that exist beside it: plainExists is the name as typed,
// extendedExists the name with ".rbk" added.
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
    // One byte will do, as it is the existence of the file that counts.
    if (c.plainExists)
        WriteBytes(folder / c.typed, {1});
    if (c.extendedExists)
        WriteBytes(folder / (std::string(c.typed) + ".rbk"), {1});
    EXPECT_EQ(WithDefaultExtension(folder / c.typed, PlainExtension("*.rbk"), c.openDialog),
              folder / c.expected);
}

// With neither file there, the two dialogs differ: saving turns "book" into "book.rbk", while
// opening keeps "book" and adds the extension only if "book.rbk" exists. A name that already has
// an extension, such as "book.old", is left alone.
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

// The star and the dot are taken off. "*.*" names no extension at all and gives an empty one.
TEST(FileFilters, DefaultExtensionArgumentBecomesAPlainExtension) {
    EXPECT_EQ(PlainExtension("*.met"), "met");
    EXPECT_EQ(PlainExtension(".rbk"), "rbk");
    EXPECT_EQ(PlainExtension("*.*"), "");
    EXPECT_EQ(PlainExtension(""), "");
}

// Sizes are width by height: what the dialog would like, what its contents need, what the screen
// offers, and the result.
struct FitCase {
    QSize wanted;
    QSize minimum;
    QSize available;
    QSize expected;
};

class FittedSizeTest : public ::testing::TestWithParam<FitCase> {};

// Width and height are fitted apart from each other. For 624 x 412 on 700 x 384 the width stays
// and the height drops to 384; on 320 x 240 both would fall below the minimum, so 400 x 300 is
// kept.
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
