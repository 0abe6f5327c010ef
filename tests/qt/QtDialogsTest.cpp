// The real Qt boxes, file dialog, About box and wait cursor behind the dialog seam, driven from
// inside their own loop.

#include "QtDialogs.h"

#include "AboutBox.h"
#include "CaseName.h"
#include "PeerFolders.h"
#include "QtFileDialog.h"
#include "ShellFixture.h"
#include "StringTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs `inspect` on the modal dialog as soon as it is open; it must close the dialog.
template <typename Dialog> void WhenOpen(std::function<void(Dialog&)> inspect) {
    // The zero timer only fires once an event loop runs, and that is the loop of the dialog the
    // caller opens next. So this must be called before the blocking call, and whatever `inspect`
    // holds by reference must live until that call returns. The function itself is copied into the
    // timer, because WhenOpen has returned by then.
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<Dialog*>(modal)) {
            inspect(*dialog);
        } else {
            // A modal window of another kind is closed after the failure is noted. Otherwise its
            // loop would go on waiting for a user and the test would hang.
            ADD_FAILURE() << "no dialog of the expected kind is open";
            if (modal != nullptr)
                modal->close();
        }
    });
}

// The middle of the dialog's frame is the middle of the screen, and all of it is on the screen.
void ExpectCentredOnItsScreen(const QWidget& dialog) {
    const QRect screen = dialog.screen()->availableGeometry();
    const QRect frame = dialog.frameGeometry();
    // One pixel of difference is allowed because centres are whole numbers. On a screen 1920 wide
    // the centre is 959, and a frame 401 wide can start at 759 or 760, which puts its own centre
    // at 959 or 960.
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1) << frame.y();
    EXPECT_TRUE(screen.contains(frame));
}

// Types `name` into the dialog's name box and confirms, as a user does. Returns the text of the
// box the dialog shows instead of closing, closing that box; empty when it showed none.
std::string TypeAndConfirm(QFileDialog& dialog, const std::string& name) {
    // The box is found by the object name Qt's own file dialog gives it, so this works only while
    // the dialog is drawn by Qt and not by the platform.
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox == nullptr) {
        ADD_FAILURE() << "the dialog has no name box";
        return {};
    }
    nameBox->setFocus();
    nameBox->setText(QString::fromStdString(name));
    std::string refusal;
    // This is queued before accept() because a refusal box runs its own loop inside accept(),
    // which does not return until that box is closed. The timer fires in that inner loop, notes
    // the text and closes the box.
    QTimer::singleShot(0, &dialog, [&refusal] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refusal = box->text().toStdString();
            box->done(QMessageBox::Ok);
        }
    });
    // QFileDialog makes accept() protected, so it is called through QDialog, where it is public.
    // The call is virtual and still lands in the file dialog's version.
    static_cast<QDialog&>(dialog).accept(); // the file dialog's own checks run too
    return refusal;
}

// Runs the real dialog: `user` types names into it; it is cancelled if still open afterwards.
std::optional<ChosenFile> RunTyping(const FileDialogOptions& options,
                                    std::function<void(QFileDialog&)> user) {
    // `user` is copied into the callback. The dialog is still visible when the last name was
    // refused, and rejecting it makes Run return no file instead of waiting for more input.
    WhenOpen<QFileDialog>([user](QFileDialog& dialog) {
        user(dialog);
        if (dialog.isVisible())
            dialog.reject();
    });
    return CQtFileDialog::Run(options, nullptr);
}

// A dialog of its own, of every file, that gives `extension` to a name typed without one.
FileDialogOptions Options(bool openDialog, const TempFolder& folder, const char* extension) {
    FileDialogOptions options;
    options.openDialog = openDialog;
    options.title = openDialog ? "Import eMule clients.met" : "Export eMule clients.met";
    // With the extension "met" this is "*.met" in the test folder, so the dialog starts there with
    // a pattern and no particular file.
    options.initialFileName = folder / (std::string("*.") + extension);
    options.defaultExtension = std::string("*.") + extension;
    options.filter = "Files (*.*)|*.*||";
    // Both kinds of dialog need an existing folder, but only the open dialog also needs an
    // existing file.
    options.flags = DialogFlag::kPathMustExist | (openDialog ? DialogFlag::kFileMustExist : 0u);
    options.owner = PromptOwner::None;
    return options;
}

} // namespace

TEST(QtFileDialog, OpenDialogTakesTheOptionsAndGivesTheChosenPath) {
    TempFolder folder;
    WriteBytes(folder / "a.rbk", {1});
    FileDialogOptions options;
    options.openDialog = true;
    options.title = "Open a Tallnox RatiobookFile";
    options.initialFileName = folder / "*.rbk";
    options.defaultExtension = "*.rbk";
    options.filter = "Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||";
    options.flags = DialogFlag::kFileMustExist;

    // The checks run inside Run below, so `options` and `folder` can be held by reference.
    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), options.title);
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        // The filter string is pairs of label and pattern split by "|" and ended by "||". The
        // pattern "*.*" has to reach Qt as "*", which also matches names without a dot.
        EXPECT_EQ(dialog.nameFilters(),
                  (QStringList{"Tallnox RatiobooksFile (*.rbk)", "All Files (*)"}));
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.Path());
        ExpectCentredOnItsScreen(dialog);
        dialog.selectFile(QString::fromStdString(folder / "a.rbk"));
        static_cast<QDialog&>(dialog).accept(); // the file dialog's own check runs too
    });
    const auto chosen = CQtFileDialog::Run(options, nullptr);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->pathName, folder / "a.rbk");
    EXPECT_EQ(chosen->fileName, "a.rbk");
}

// A file named in Latin-1, common on older disks, where the system's names are UTF-8: Qt's own
// list leaves it out, so the dialog lists it below, and it opens like any other.
TEST(QtFileDialog, AFileNamedInLatin1IsShownAndOpened) {
    TempFolder folder;
    // The byte 0xE9 would open a three-byte sequence in UTF-8, but a dot follows it, so the name
    // is not valid UTF-8. The same letter written as 0xC3 0xA9 is valid, which is why the check
    // below expects only the Latin-1 name back.
    const std::string latin1 = "caf\xe9.met";
    WriteBytes(folder / latin1, {0x12, 0, 0, 0, 0});
    WriteBytes(folder / "plain.met", {1});
    WriteBytes(folder / "other\xe9.rbk", {1}); // not of the chosen type
    EXPECT_EQ(NamesQtCannotShow({"plain.met", latin1, "caf\xc3\xa9.met"}),
              std::vector<std::string>{latin1});
    FileDialogOptions options;
    options.openDialog = true;
    options.title = "Import a eMule clients.met";
    options.initialFileName = folder / "*.met";
    options.filter = "eMule clients.met (*.met)|*.met|All Files (*.*)|*.*||";
    options.flags = DialogFlag::kFileMustExist;

    // `listed` is the extra list of names Qt leaves out, found by its object name. It is missing
    // when there is nothing to list, so the dialog is then rejected to let Run return.
    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
        auto* listed = dialog.findChild<QListWidget*>(QStringLiteral("undecodedFiles"));
        if (listed == nullptr) {
            ADD_FAILURE() << "the dialog lists no file Qt cannot show";
            dialog.reject();
            return;
        }
        EXPECT_TRUE(listed->isVisible());
        // Two files in the folder have undecodable names, but the .rbk one does not match the
        // "*.met" filter, which leaves one row.
        ASSERT_EQ(listed->count(), 1);
        // The row shows the byte read as Latin-1, so the user sees a proper letter. The path
        // checked after Run must still hold the raw byte 0xE9, since a path rebuilt from the shown
        // text would name another file.
        EXPECT_EQ(listed->item(0)->text(), QStringLiteral("caf\u00e9.met"));
        listed->setCurrentRow(0);
        // The signal stands for a double click or Enter on the row. It alone must accept the
        // dialog, as nothing else here closes it.
        emit listed->itemActivated(listed->item(0));
    });
    const auto chosen = CQtFileDialog::Run(options, nullptr);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->pathName, folder / latin1);
    EXPECT_TRUE(FileExists(chosen->pathName));
}

TEST(QtFileDialog, ThePeersFoldersAreOfferedAsPlacesAndTheDialogStillOpensWhereAsked) {
    TempFolder folder;
    TempFolder home;
    // Both folder names end in a slash, while the sidebar addresses compared below are written
    // without one.
    const std::string aMule = home / ".aMule/";
    const std::string eMule = home / ".wine/drive_c/Program Files/eMule/config/";
    std::filesystem::create_directories(aMule);
    std::filesystem::create_directories(eMule);
    // Only the aMule folder gets a clients.met. The eMule folder stays empty and must still become
    // a place, so two places are expected.
    WriteBytes(aMule + "clients.met", {0x12, 0, 0, 0, 0});
    const std::vector<PeerFolder> peerFolders = {{Peer::AMule, aMule}, {Peer::EMule, eMule}};
    const std::vector<FilePlace> places = PeerPlaces(peerFolders);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[1].label, "eMule");

    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
        // Offering places must not move the starting folder, which comes from the options alone.
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.Path());
        const QList<QUrl> urls = dialog.sidebarUrls();
        EXPECT_TRUE(urls.contains(QUrl::fromLocalFile(QString::fromStdString(home / ".aMule"))));
        EXPECT_TRUE(urls.contains(
            QUrl::fromLocalFile(QString::fromStdString(home / ".wine/drive_c/Program Files/eMule/config"))));
        // The place is named after its peer, and one click opens the hidden folder.
        auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
        if (sidebar == nullptr) {
            ADD_FAILURE() << "the dialog has no places";
            dialog.reject();
            return;
        }
        QStringList labels;
        QModelIndex aMuleRow;
        // The row is looked up by its label and not by a fixed position, so other places in the
        // sidebar do not matter.
        for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
            const QModelIndex index = sidebar->model()->index(row, 0);
            labels << index.data().toString();
            if (index.data().toString() == "aMule")
                aMuleRow = index;
        }
        EXPECT_TRUE(labels.contains("eMule")) << labels.join(", ").toStdString();
        EXPECT_TRUE(aMuleRow.isValid()) << labels.join(", ").toStdString();
        // The click signal is sent by hand with the row's index. The events are then processed so
        // that the dialog has moved before its directory is read.
        sidebar->setCurrentIndex(aMuleRow);
        emit sidebar->clicked(aMuleRow);
        QApplication::processEvents();
        // absolutePath() gives no closing slash, so one is added to match `aMule`.
        EXPECT_EQ(dialog.directory().absolutePath().toStdString() + "/", aMule);
        std::filesystem::create_directories(RATIOBOOKS_SCREENSHOT_DIR);
        dialog.grab().save(
            QString::fromStdString(std::string(RATIOBOOKS_SCREENSHOT_DIR) + "/file-dialog-places.png"));
        dialog.reject();
    });
    // The callback rejects the dialog, so no file may come back even though a place was opened.
    EXPECT_FALSE(CQtFileDialog::Run(Options(true, folder, "met"), nullptr, peerFolders));
}

TEST(QtFileDialog, SaveDialogNeverAsksBeforeReplacingAndCancelGivesNothing) {
    TempFolder folder;
    FileDialogOptions options;
    options.openDialog = false;
    options.initialFileName = folder / "clients29b.met";
    options.defaultExtension = "*.met";
    // Replacing is checked through the option that turns off Qt's own question, so no existing
    // file is needed here.
    WhenOpen<QFileDialog>([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(dialog.defaultSuffix().isEmpty()); // the program adds it, not Qt
        dialog.reject();
    });
    EXPECT_FALSE(CQtFileDialog::Run(options, nullptr));
}

TEST(QtFileDialog, SaveDialogRefusesANameInAMissingFolderAndStaysOpen) {
    TempFolder folder;
    std::string refusal;
    bool openAfterRefusal = false;
    // Both names are typed into the same open dialog. The first is taken relative to the dialog's
    // folder, so it points into "missing" and is refused. The second is accepted there, which
    // shows that a refusal leaves the dialog usable.
    const auto chosen = RunTyping(Options(false, folder, "met"), [&](QFileDialog& d) {
        refusal = TypeAndConfirm(d, "missing/clients.met");
        openAfterRefusal = d.isVisible();
        EXPECT_EQ(TypeAndConfirm(d, "clients"), "");
    });
    EXPECT_EQ(
        refusal,
        CQtFileDialog::MissingFolderText(QString::fromStdString(folder / "missing")).toStdString());
    EXPECT_TRUE(openAfterRefusal);
    // Refusing the name must not create the folder as a side effect.
    EXPECT_FALSE(FileExists(folder / "missing"));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->pathName, folder / "clients.met");
}

// One typed name with the files that exist beforehand and the file that should come out. The name
// and chosen paths are relative to the test folder.
struct TypedNameCase {
    const char* name;
    bool openDialog;
    std::vector<const char*> existing; // files in the folder
    const char* typed;
    const char* chosen; // empty: the dialog does not close
};

class TypedNameTest : public ::testing::TestWithParam<TypedNameCase> {};

// A typed name that exists is taken as it is. Otherwise a name without an extension gets ".met",
// and an open dialog also needs the result to exist. With an empty folder, "noext" becomes
// "noext.met" when saving, but when opening neither name exists, so the dialog stays open and
// RunTyping cancels it.
TEST_P(TypedNameTest, DefaultExtensionOnlyWhenTheNameAsTypedDoesNotExist) {
    const TypedNameCase& c = GetParam();
    TempFolder folder;
    for (const char* file : c.existing)
        WriteBytes(folder / file, {1});
    const auto chosen = RunTyping(Options(c.openDialog, folder, "met"),
                                  [&](QFileDialog& dialog) { TypeAndConfirm(dialog, c.typed); });
    // An empty `chosen` in the case means no file is expected, because the dialog had to be
    // cancelled.
    EXPECT_EQ(chosen.has_value(), *c.chosen != '\0');
    if (chosen) {
        EXPECT_EQ(chosen->pathName, folder / c.chosen);
    }
}

// In OpenBoth the exact name wins over the extended one. In SaveWithExtension "a.dat" keeps its
// own extension although the default is "met".
INSTANTIATE_TEST_SUITE_P(
    Names, TypedNameTest,
    ::testing::Values(TypedNameCase{"OpenExistingWithout", true, {"noext"}, "noext", "noext"},
                      TypedNameCase{"OpenOnlyExtended", true, {"noext.met"}, "noext", "noext.met"},
                      TypedNameCase{"OpenBoth", true, {"noext", "noext.met"}, "noext", "noext"},
                      TypedNameCase{"OpenNeither", true, {}, "noext", ""},
                      TypedNameCase{"SaveExisting", false, {"noext"}, "noext", "noext"},
                      TypedNameCase{"SaveNew", false, {}, "noext", "noext.met"},
                      TypedNameCase{"SaveWithExtension", false, {}, "a.dat", "a.dat"}),
    CaseName{});

TEST(QtFileDialog, StoresNoSettingsFile) {
    // Qt decides where settings go once per process, so the dialog runs in a fresh process that
    // has a fresh home. That process runs this test again up to the dialog, with the home of
    // this one in its environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr const char* kFreshHome = "RATIOBOOKS_TEST_FRESH_HOME";
    std::unique_ptr<TempFolder> home;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    // Only the parent finds the variable unset, so only the parent makes the home and changes the
    // environment. The child inherits the variable, skips this block and leaves `home` null.
    if (std::getenv(kFreshHome) == nullptr) {
        home = std::make_unique<TempFolder>();
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"HOME", home->Path()},
                                          {"XDG_CONFIG_HOME", *home / ".config"},
                                          {kFreshHome, home->Path()}}) {
            // The old value is copied into a string before setenv, which may make the pointer from
            // getenv invalid.
            const char* old = std::getenv(name);
            saved.emplace_back(name,
                               old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name, value.c_str(), 1);
        }
    }
    // The child visits a folder beside the home, so a home of /tmp/x gives /tmp/x-visited. The
    // test's own files therefore never land in the home, and anything found there later was
    // written by the dialog's run. The child ends inside this statement, so the lines after it run
    // in the parent only.
    EXPECT_EXIT(
        {
            const std::string visited = std::string(std::getenv(kFreshHome)) + "-visited";
            std::filesystem::create_directory(visited);
            WriteBytes(visited + "/clients.met", {1});
            FileDialogOptions options;
            options.initialFileName = visited + "/*.met";
            RunTyping(options, [](QFileDialog& dialog) { TypeAndConfirm(dialog, "clients.met"); });
            std::filesystem::remove_all(visited);
            std::_Exit(0); // at once: what Qt left for the end of the process is not the test's
        },
        ::testing::ExitedWithCode(0), "");
    // The environment is shared by the tests of this process, so each variable gets its old value
    // back, and one that was not set before is removed, not left empty.
    for (const auto& [name, value] : saved) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home->Path()))
        written.push_back(entry.path().string());
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(written.empty()) << written.front();
}

// The boxes and the dialogs of the seam, with the started program's main window as their owner.
class QtDialogsTest : public ShellTest {
  protected:
    void SetUp() override {
        // The base class must start the program first, as that sets `frame`. The function given to
        // the dialogs reads `frame` when it is called, so it follows a later restart of the
        // program.
        ShellTest::SetUp();
        real = std::make_unique<CQtDialogs>([this]() -> QWidget* { return frame; });
    }
    // The widget a box of `owner` belongs to.
    QWidget* OwnerWidget(PromptOwner owner) const {
        return owner == PromptOwner::MainWindow ? frame : nullptr;
    }
    // These are called directly by the tests, while the started program keeps using the scripted
    // dialogs of the base class.
    std::unique_ptr<CQtDialogs> real;
};

TEST_F(QtDialogsTest, FileDialogDisablesTheMainWindowWhileOpenAndGivesItsFocusBack) {
    // Activate puts the focus on the report's list, which gives the test a known widget to find
    // again afterwards.
    Activate();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    bool enabledWhileOpen = true;
    bool focusWhileOpen = true;
    bool aboveTheMainWindow = false;
    FileDialogOptions options;
    options.openDialog = false;
    options.title = "A title";
    options.initialFileName = folder / "clients.met";
    options.defaultExtension = "*.met";
    options.filter = kClientsMetFilter;
    options.flags = DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly;
    options.owner = PromptOwner::MainWindow;
    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
        enabledWhileOpen = frame->isEnabled();
        focusWhileOpen = QApplication::focusWidget() == focused;
        // A window has a handle only once its native window exists, so that is tested first. The
        // transient parent is what tells the window system to keep the dialog above the main
        // window.
        aboveTheMainWindow = dialog.windowHandle() != nullptr &&
                             dialog.windowHandle()->transientParent() == frame->windowHandle();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "A title");
        // "picked" does not exist in the folder, so the default "*.met" turns it into
        // "picked.met".
        TypeAndConfirm(dialog, "picked"); // typed without an extension
    });
    const auto chosen = real->ChooseFile(options);
    EXPECT_FALSE(enabledWhileOpen);
    EXPECT_FALSE(focusWhileOpen);
    EXPECT_TRUE(aboveTheMainWindow);
    // The main window must be enabled again by the time ChooseFile returns, or the user could not
    // go on working in it.
    EXPECT_TRUE(frame->isEnabled());
    // The focus is back where it was in the main window, whose keys reach it once the window
    // system has made it active again.
    EXPECT_EQ(frame->focusWidget(), focused);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->pathName, folder / "picked.met");
    EXPECT_EQ(chosen->fileName, "picked.met");
}

TEST_F(QtDialogsTest, InitialFileNameIsCutTo259Characters) {
    // The name has 301 characters with its slash. The slash is the folder and is not shown in the
    // name box, so a cut to 259 leaves 258 letters there.
    const std::string longName = "/" + std::string(300, 'n');
    FileDialogOptions options;
    options.initialFileName = longName;
    std::string shown;
    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
        if (const auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            shown = nameBox->text().toStdString();
        dialog.reject();
    });
    EXPECT_FALSE(real->ChooseFile(options));
    EXPECT_EQ(shown, longName.substr(1, 258)); // 259 with the folder's "/"
}

TEST_F(QtDialogsTest, QuestionHasYesAndNoAndOnlyYesAcceptsAndEnterPressesNoWhereYesMayCostAFile) {
    // Each question is paired with the button Enter must press. No is the default where a careless
    // Enter could overwrite a file or remove clients.
    const std::pair<Question, QMessageBox::StandardButton> cases[] = {
        {Question::SaveChanges, QMessageBox::Yes},
        {Question::ImportFormat, QMessageBox::Yes},
        {Question::ImportTrusted, QMessageBox::Yes},
        {Question::ExportOverRunningPeer, QMessageBox::No},
        {Question::ExportOldLayoutForAMule, QMessageBox::No},
        {Question::ReplaceOtherKind, QMessageBox::No},
        {Question::ReplaceRicherClientsMet, QMessageBox::No},
        {Question::RemoveClients, QMessageBox::No},
    };
    // Eight questions, two owners and two buttons make 32 boxes, each opened and answered once.
    for (const auto& [question, enterPresses] : cases) {
        for (const auto owner : {PromptOwner::None, PromptOwner::MainWindow}) {
            for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
                SCOPED_TRACE(static_cast<int>(question));
                // `enterPresses` is a structured binding, which a C++17 lambda cannot capture by
                // reference, so it is copied under its own name.
                WhenOpen<QMessageBox>([&, enterPresses = enterPresses](QMessageBox& box) {
                    EXPECT_EQ(box.icon(), QMessageBox::Question);
                    EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
                    EXPECT_EQ(box.text().toStdString(), kUnsaved);
                    EXPECT_EQ(box.windowTitle().toStdString(), kBaseTitle);
                    EXPECT_EQ(box.parentWidget(), OwnerWidget(owner));
                    // defaultButton() returns a QPushButton and button() a QAbstractButton, so the
                    // cast brings both pointers to one type for the comparison.
                    EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()),
                              box.button(enterPresses));
                    // The answer is clicked whatever the default is, so the result below depends
                    // on the button and not on the question.
                    box.button(button)->click();
                });
                EXPECT_EQ(real->AskYesNo(owner, question, kUnsaved, kBaseTitle),
                          button == QMessageBox::Yes);
            }
        }
    }
}

TEST_F(QtDialogsTest, MessageHasOneOkButtonItsIconAndItsOwner) {
    const std::pair<BoxIcon, QMessageBox::Icon> icons[] = {
        {BoxIcon::Warning, QMessageBox::Warning},
        {BoxIcon::Critical, QMessageBox::Critical},
        {BoxIcon::Information, QMessageBox::Information},
        {BoxIcon::Question, QMessageBox::Question}};
    // Each icon is tried with and without an owner, which makes eight boxes. ShowMessage blocks
    // until OK is clicked, so the next box cannot open over the last one.
    for (const auto& [icon, shown] : icons) {
        for (const auto owner : {PromptOwner::None, PromptOwner::MainWindow}) {
            WhenOpen<QMessageBox>([&, shown = shown](QMessageBox& box) {
                EXPECT_EQ(box.icon(), shown);
                EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
                EXPECT_EQ(box.text().toStdString(), "Error while reading");
                EXPECT_EQ(box.windowTitle().toStdString(), "File Error");
                EXPECT_EQ(box.parentWidget(), OwnerWidget(owner));
                box.button(QMessageBox::Ok)->click();
            });
            real->ShowMessage(owner, "Error while reading", "File Error", icon);
        }
    }
    // Half of the boxes were owned by the main window, and none of them may leave it disabled.
    EXPECT_TRUE(frame->isEnabled());
}

TEST_F(QtDialogsTest, TheAboutBoxIsModalAndOwnedByTheMainWindow) {
    QString title;
    QWidget* owner = nullptr;
    // The title and owner are copied out while the box is open, since it need not exist any more
    // once ShowAbout returns.
    WhenOpen<CAboutBox>([&](CAboutBox& box) {
        title = box.windowTitle();
        owner = box.parentWidget();
        box.okButton->click();
    });
    real->ShowAbout(PromptOwner::MainWindow);
    EXPECT_EQ(title.toStdString(), AboutBoxText().caption);
    EXPECT_EQ(owner, frame);
}

TEST_F(QtDialogsTest, TheWaitCursorNestsAndIsGoneAfterTheLastEnd) {
    // Qt keeps override cursors for the whole application, so one left by an earlier test would
    // spoil the checks below.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    real->BeginBusy();
    real->BeginBusy();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Two begins need two ends. After the first end the outer busy stretch still runs, so the wait
    // cursor has to stay.
    real->EndBusy();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    real->EndBusy();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
