// The real Qt boxes and file dialog behind the dialog seam, driven from inside their own loop.

#include "CaseName.h"
#include "FileDialog.h"
#include "PeerFolders.h"
#include "QtFileDialog.h"
#include "ShellDialogs.h"
#include "ShellFixture.h"
#include "StringTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QUrl>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs `inspect` on the modal dialog as soon as it is open; it must close the dialog.
template <typename Dialog> void WhenOpen(std::function<void(Dialog&)> inspect) {
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<Dialog*>(modal)) {
            inspect(*dialog);
        } else {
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
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1) << frame.y();
    EXPECT_TRUE(screen.contains(frame));
}

// Types `name` into the dialog's name box and confirms, as a user does. Returns the text of the
// box the dialog shows instead of closing, closing that box; empty when it showed none.
std::string TypeAndConfirm(QFileDialog& dialog, const std::string& name) {
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox == nullptr) {
        ADD_FAILURE() << "the dialog has no name box";
        return {};
    }
    nameBox->setFocus();
    nameBox->setText(QString::fromStdString(name));
    std::string refusal;
    QTimer::singleShot(0, &dialog, [&refusal] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refusal = box->text().toStdString();
            box->done(QMessageBox::Ok);
        }
    });
    static_cast<QDialog&>(dialog).accept(); // the file dialog's own checks run too
    return refusal;
}

// Runs the real dialog: `user` types names into it; it is cancelled if still open afterwards.
FileDialogAnswer RunTyping(const FileDialogRequest& request,
                           std::function<void(QFileDialog&)> user) {
    WhenOpen<QFileDialog>([user](QFileDialog& dialog) {
        user(dialog);
        if (dialog.isVisible())
            dialog.reject();
    });
    CQtShellDialogs real;
    return real.RunFileDialog(request);
}

FileDialogRequest Request(bool openDialog, const TempFolder& folder, const char* extension) {
    FileDialogRequest request;
    request.openDialog = openDialog;
    request.title = openDialog ? "Import eMule clients.met" : "Export eMule clients.met";
    request.initialFileName = folder / (std::string("*.") + extension);
    request.defaultExtension = extension;
    request.filters = ParseFilter("Files (*.*)|*.*||");
    request.fileMustExist = openDialog;
    request.pathMustExist = true;
    return request;
}

} // namespace

TEST(QtShellDialogs, OpenDialogTakesTheRequestAndGivesTheChosenPath) {
    TempFolder folder;
    WriteBytes(folder / "a.rbk", {1});
    FileDialogRequest request;
    request.openDialog = true;
    request.title = "Open a Tallnox RatiobookFile";
    request.initialFileName = folder / "*.rbk";
    request.defaultExtension = "rbk";
    request.filters = ParseFilter("Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||");
    request.fileMustExist = true;

    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), request.title);
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog.nameFilters(),
                  (QStringList{"Tallnox RatiobooksFile (*.rbk)", "All Files (*)"}));
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.Path());
        ExpectCentredOnItsScreen(dialog);
        dialog.selectFile(QString::fromStdString(folder / "a.rbk"));
        static_cast<QDialog&>(dialog).accept(); // the file dialog's own check runs too
    });
    CQtShellDialogs real;
    const FileDialogAnswer answer = real.RunFileDialog(request);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.pathName, folder / "a.rbk");
}

// A file named in Latin-1, common on older disks, where the system's names are UTF-8: Qt's own
// list leaves it out, so the dialog lists it below, and it opens like any other.
TEST(QtShellDialogs, AFileNamedInLatin1IsShownAndOpened) {
    TempFolder folder;
    const std::string latin1 = "caf\xe9.met";
    WriteBytes(folder / latin1, {0x12, 0, 0, 0, 0});
    WriteBytes(folder / "plain.met", {1});
    WriteBytes(folder / "other\xe9.rbk", {1}); // not of the chosen type
    EXPECT_EQ(NamesQtCannotShow({"plain.met", latin1, "caf\xc3\xa9.met"}),
              std::vector<std::string>{latin1});
    FileDialogRequest request;
    request.openDialog = true;
    request.title = "Import a eMule clients.met";
    request.initialFileName = folder / "*.met";
    request.filters = ParseFilter("eMule clients.met (*.met)|*.met|All Files (*.*)|*.*||");
    request.fileMustExist = true;

    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
        auto* listed = dialog.findChild<QListWidget*>(QStringLiteral("undecodedFiles"));
        if (listed == nullptr) {
            ADD_FAILURE() << "the dialog lists no file Qt cannot show";
            dialog.reject();
            return;
        }
        EXPECT_TRUE(listed->isVisible());
        ASSERT_EQ(listed->count(), 1);
        EXPECT_EQ(listed->item(0)->text(), QStringLiteral("caf\u00e9.met"));
        listed->setCurrentRow(0);
        emit listed->itemActivated(listed->item(0));
    });
    CQtShellDialogs real;
    const FileDialogAnswer answer = real.RunFileDialog(request);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.pathName, folder / latin1);
    EXPECT_TRUE(FileExists(answer.pathName));
}

TEST(QtShellDialogs, ThePeersFoldersAreOfferedAsPlacesAndTheDialogStillOpensWhereAsked) {
    TempFolder folder;
    TempFolder home;
    const std::string aMule = home / ".aMule/";
    const std::string eMule = home / ".wine/drive_c/Program Files/eMule/config/";
    std::filesystem::create_directories(aMule);
    std::filesystem::create_directories(eMule);
    WriteBytes(aMule + "clients.met", {0x12, 0, 0, 0, 0});
    FileDialogRequest request = Request(true, folder, "met");
    request.places = PeerPlaces({{Peer::AMule, aMule}, {Peer::EMule, eMule}});
    ASSERT_EQ(request.places.size(), 2u);
    EXPECT_EQ(request.places[1].label, "eMule");

    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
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
        for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
            const QModelIndex index = sidebar->model()->index(row, 0);
            labels << index.data().toString();
            if (index.data().toString() == "aMule")
                aMuleRow = index;
        }
        EXPECT_TRUE(labels.contains("eMule")) << labels.join(", ").toStdString();
        EXPECT_TRUE(aMuleRow.isValid()) << labels.join(", ").toStdString();
        sidebar->setCurrentIndex(aMuleRow);
        emit sidebar->clicked(aMuleRow);
        QApplication::processEvents();
        EXPECT_EQ(dialog.directory().absolutePath().toStdString() + "/", aMule);
        std::filesystem::create_directories(RATIOBOOKS_SCREENSHOT_DIR);
        dialog.grab().save(
            QString::fromStdString(std::string(RATIOBOOKS_SCREENSHOT_DIR) + "/file-dialog-places.png"));
        dialog.reject();
    });
    CQtShellDialogs real;
    EXPECT_FALSE(real.RunFileDialog(request).accepted);
}

TEST(QtShellDialogs, SaveDialogNeverAsksBeforeReplacingAndCancelGivesNothing) {
    TempFolder folder;
    FileDialogRequest request;
    request.openDialog = false;
    request.initialFileName = folder / "clients29b.met";
    request.defaultExtension = "met";
    WhenOpen<QFileDialog>([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(dialog.defaultSuffix().isEmpty()); // the program adds it, not Qt
        dialog.reject();
    });
    CQtShellDialogs real;
    EXPECT_FALSE(real.RunFileDialog(request).accepted);
}

TEST(QtShellDialogs, QuestionHasYesAndNoAndOnlyYesAcceptsAndEnterPressesTheDefault) {
    CQtShellDialogs real;
    for (const bool noIsDefault : {false, true}) {
        for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
            WhenOpen<QMessageBox>([button, noIsDefault](QMessageBox& box) {
                EXPECT_EQ(box.icon(), QMessageBox::Question);
                EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
                EXPECT_EQ(box.text().toStdString(),
                          "Data still not saved\nDo you want to save it ?");
                EXPECT_EQ(box.windowTitle().toStdString(), LoadResString(StringId::kMainTitle));
                EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()),
                          box.button(noIsDefault ? QMessageBox::No : QMessageBox::Yes));
                box.button(button)->click();
            });
            EXPECT_EQ(real.AskYesNo(nullptr, "Data still not saved\nDo you want to save it ?",
                                    LoadResString(StringId::kMainTitle), noIsDefault),
                      button == QMessageBox::Yes);
        }
    }
}

TEST(QtShellDialogs, MessageHasOneOkButtonAndItsIcon) {
    CQtShellDialogs real;
    const std::pair<BoxIcon, QMessageBox::Icon> icons[] = {
        {BoxIcon::Warning, QMessageBox::Warning}, {BoxIcon::Critical, QMessageBox::Critical}};
    for (const auto& [icon, shown] : icons) {
        WhenOpen<QMessageBox>([shown = shown](QMessageBox& box) {
            EXPECT_EQ(box.icon(), shown);
            EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
            EXPECT_EQ(box.windowTitle().toStdString(), "File Error");
            box.button(QMessageBox::Ok)->click();
        });
        real.ShowMessage(nullptr, "Error while reading", "File Error", icon);
    }
}

TEST(QtFileDialog, SaveDialogRefusesANameInAMissingFolderAndStaysOpen) {
    TempFolder folder;
    std::string refusal;
    bool openAfterRefusal = false;
    const FileDialogAnswer answer = RunTyping(Request(false, folder, "met"), [&](QFileDialog& d) {
        refusal = TypeAndConfirm(d, "missing/clients.met");
        openAfterRefusal = d.isVisible();
        EXPECT_EQ(TypeAndConfirm(d, "clients"), "");
    });
    EXPECT_EQ(
        refusal,
        CQtFileDialog::MissingFolderText(QString::fromStdString(folder / "missing")).toStdString());
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_FALSE(FileExists(folder / "missing"));
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.pathName, folder / "clients.met");
}

struct TypedNameCase {
    const char* name;
    bool openDialog;
    std::vector<const char*> existing; // files in the folder
    const char* typed;
    const char* chosen; // empty: the dialog does not close
};

class TypedNameTest : public ::testing::TestWithParam<TypedNameCase> {};

TEST_P(TypedNameTest, DefaultExtensionOnlyWhenTheNameAsTypedDoesNotExist) {
    const TypedNameCase& c = GetParam();
    TempFolder folder;
    for (const char* file : c.existing)
        WriteBytes(folder / file, {1});
    const FileDialogAnswer answer =
        RunTyping(Request(c.openDialog, folder, "met"),
                  [&](QFileDialog& dialog) { TypeAndConfirm(dialog, c.typed); });
    EXPECT_EQ(answer.accepted, *c.chosen != '\0');
    if (answer.accepted) {
        EXPECT_EQ(answer.pathName, folder / c.chosen);
    }
}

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
    if (std::getenv(kFreshHome) == nullptr) {
        home = std::make_unique<TempFolder>();
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"HOME", home->Path()},
                                          {"XDG_CONFIG_HOME", *home / ".config"},
                                          {kFreshHome, home->Path()}}) {
            const char* old = std::getenv(name);
            saved.emplace_back(name,
                               old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name, value.c_str(), 1);
        }
    }
    EXPECT_EXIT(
        {
            const std::string visited = std::string(std::getenv(kFreshHome)) + "-visited";
            std::filesystem::create_directory(visited);
            WriteBytes(visited + "/clients.met", {1});
            FileDialogRequest request;
            request.initialFileName = visited + "/*.met";
            RunTyping(request, [](QFileDialog& dialog) { TypeAndConfirm(dialog, "clients.met"); });
            std::filesystem::remove_all(visited);
            std::_Exit(0); // at once: what Qt left for the end of the process is not the test's
        },
        ::testing::ExitedWithCode(0), "");
    for (const auto& [name, value] : saved) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home->Path()))
        written.push_back(entry.path().string());
    EXPECT_TRUE(written.empty()) << written.front();
}
