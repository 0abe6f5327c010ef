/*
 * Shows the application's message, question and file dialogs modally, so a call returns only once
 * the user has answered. OwnerWindow turns the owner named in a request into the parent widget.
 * BeginBusy and EndBusy must be called in pairs, or the wait cursor stays.
 */
#include "QtDialogs.h"

#include "AboutBox.h"
#include "PeerFolders.h"
#include "QtFileDialog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

QString Text(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

QMessageBox::Icon IconOf(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Critical:
        return QMessageBox::Critical;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        break;
    }
    // Warning leaves the switch to end here, so a value outside the enum still gets an icon.
    return QMessageBox::Warning;
}

} // namespace

// Null, and so a box without a parent, for any other owner, for an empty callback or while there
// is no main window.
QWidget* CQtDialogs::OwnerWindow(PromptOwner owner) const {
    return owner == PromptOwner::MainWindow && mainWindow_ ? mainWindow_() : nullptr;
}

void CQtDialogs::ShowMessage(PromptOwner owner, const std::string& text, const std::string& caption,
                             BoxIcon icon) {
    QMessageBox box(IconOf(icon), Text(caption), Text(text), QMessageBox::Ok, OwnerWindow(owner));
    box.exec();
}

bool CQtDialogs::AskYesNo(PromptOwner owner, Question question, const std::string& text,
                          const std::string& caption) {
    QMessageBox box(QMessageBox::Question, Text(caption), Text(text),
                    QMessageBox::Yes | QMessageBox::No, OwnerWindow(owner));
    // No is what Enter presses where Yes may cost a file.
    box.setDefaultButton(NoIsDefault(question) ? QMessageBox::No : QMessageBox::Yes);
    // Closing the box with Escape counts as No, since only Yes gives true.
    return box.exec() == QMessageBox::Yes;
}

std::optional<ChosenFile> CQtDialogs::ChooseFile(const FileDialogOptions& options) {
    // The peer folders are looked up anew for each dialog; the result is empty when the user
    // cancels.
    return CQtFileDialog::Run(options, OwnerWindow(options.owner), FindPeerFolders());
}

void CQtDialogs::ShowAbout(PromptOwner owner) {
    CAboutBox about(OwnerWindow(owner));
    about.exec();
}

// Qt keeps a stack of override cursors, so nested busy scopes unwind correctly.
void CQtDialogs::BeginBusy() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void CQtDialogs::EndBusy() {
    QGuiApplication::restoreOverrideCursor();
}
