// The real Qt boxes and file dialog behind the dialog seam, driven from inside their own loop.

#include "FileDialog.h"
#include "ShellDialogs.h"
#include "ShellFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace {

// Runs `inspect` on the modal dialog as soon as it is open; it must close the dialog.
template <typename Dialog> void WhenOpen(std::function<void(Dialog&)> inspect) {
    // The timer cannot fire until an event loop runs, and the next one is the dialog's own.
    // WhenOpen must therefore be called before the call that blocks. The callback is captured by
    // copy because WhenOpen has returned by the time it runs.
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        // qobject_cast gives null for a null pointer as well as for another type, so both cases
        // end in the failure branch.
        if (auto* dialog = qobject_cast<Dialog*>(modal)) {
            inspect(*dialog);
        } else {
            // A dialog of the wrong kind is closed after the failure is noted; left open, it would
            // keep its loop running and the test would hang.
            ADD_FAILURE() << "no dialog of the expected kind is open";
            if (modal != nullptr)
                modal->close();
        }
    });
}

} // namespace

TEST(QtShellDialogs, OpenDialogTakesTheRequestAndGivesTheChosenPath) {
    TempFolder folder;
    // The file has to exist, because accept() in ExistingFile mode refuses a name that does not.
    WriteBytes(folder / "a.rbk", {1});
    FileDialogRequest request;
    request.openDialog = true;
    request.title = "Open a Tallnox RatiobookFile";
    // The wildcard is not a real file; what the dialog must take from this path is the folder,
    // checked below through directory().
    request.initialFileName = folder / "*.rbk";
    request.defaultExtension = "rbk";
    // Descriptions and patterns alternate between the bars, and a double bar ends the list. The
    // "*.*" pattern is expected to reach Qt as "(*)".
    request.filters = ParseFilter("Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||");
    request.fileMustExist = true;
    request.topLeft = QPoint(52, 24);

    // Capturing by reference works because RunFileDialog returns only after this callback has
    // closed the dialog, while the locals are still alive.
    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), request.title);
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog.nameFilters(),
                  (QStringList{"Tallnox RatiobooksFile (*.rbk)", "All Files (*)"}));
        EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.Path());
        EXPECT_EQ(dialog.pos(), request.topLeft);
        dialog.selectFile(QString::fromStdString(folder / "a.rbk"));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // cast changes only the access and the file dialog's version still runs.
        static_cast<QDialog&>(dialog).accept(); // the file dialog's own check runs too
    });
    CQtShellDialogs real;
    const FileDialogAnswer answer = real.RunFileDialog(request);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.pathName, folder / "a.rbk");
}

TEST(QtShellDialogs, SaveDialogNeverAsksBeforeReplacingAndCancelGivesNothing) {
    TempFolder folder;
    FileDialogRequest request;
    request.openDialog = false;
    request.initialFileName = folder / "clients29b.met";
    request.defaultExtension = "met";
    WhenOpen<QFileDialog>([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        // With this option Qt accepts an existing name without asking.
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog.defaultSuffix().toStdString(), "met");
        dialog.reject();
    });
    CQtShellDialogs real;
    EXPECT_FALSE(real.RunFileDialog(request).accepted);
}

// Each round arms a new callback, since the timer fires once. The button is captured by value and
// clicked from inside the box, which ends the loop and lets AskYesNo return: true for Yes, false
// for No.
TEST(QtShellDialogs, QuestionHasYesAndNoAndOnlyYesAccepts) {
    CQtShellDialogs real;
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        WhenOpen<QMessageBox>([button](QMessageBox& box) {
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(box.text().toStdString(), "Data still not saved\nDo you want to save it ?");
            EXPECT_EQ(box.windowTitle().toStdString(), "Tallnox Ratiobooks V0.063");
            box.button(button)->click();
        });
        EXPECT_EQ(real.AskYesNo(nullptr, "Data still not saved\nDo you want to save it ?",
                                "Tallnox Ratiobooks V0.063"),
                  button == QMessageBox::Yes);
    }
}

TEST(QtShellDialogs, MessageHasOneOkButtonAndItsIcon) {
    CQtShellDialogs real;
    // Pairs the icon passed to ShowMessage with the one Qt must display.
    const std::pair<BoxIcon, QMessageBox::Icon> icons[] = {
        {BoxIcon::Warning, QMessageBox::Warning}, {BoxIcon::Critical, QMessageBox::Critical}};
    for (const auto& [icon, shown] : icons) {
        // Capturing a structured binding such as shown in a lambda needs C++20.
        WhenOpen<QMessageBox>([shown](QMessageBox& box) {
            EXPECT_EQ(box.icon(), shown);
            EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
            EXPECT_EQ(box.windowTitle().toStdString(), "File Error");
            box.button(QMessageBox::Ok)->click();
        });
        real.ShowMessage(nullptr, "Error while reading", "File Error", icon);
    }
}
