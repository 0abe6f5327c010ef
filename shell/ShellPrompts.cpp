/*
 * Shows the files library's prompts through the dialogs layer and its busy state through Qt's
 * cursor stack.
 */
#include "ShellPrompts.h"

#include "ShellDialogs.h"

#include <QCursor>
#include <QGuiApplication>

// Asks for the window at each call; null comes back for another owner kind, an empty function or
// no window yet.
QWidget* CShellPrompts::OwnerWindow(PromptOwner owner) const {
    return owner == PromptOwner::MainWindow && mainWindow_ ? mainWindow_() : nullptr;
}

void CShellPrompts::ShowWarning(PromptOwner owner, const std::string& text,
                                const std::string& caption) {
    dialogs_.ShowMessage(OwnerWindow(owner), text, caption, BoxIcon::Warning);
}

bool CShellPrompts::AskYesNo(PromptOwner owner, Question, const std::string& text,
                             const std::string& caption) {
    return dialogs_.AskYesNo(OwnerWindow(owner), text, caption);
}

// Qt keeps a stack of override cursors, so nested busy scopes unwind correctly.
void CShellPrompts::BeginBusy() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

// Pops one cursor, so each BeginBusy needs one EndBusy.
void CShellPrompts::EndBusy() {
    QGuiApplication::restoreOverrideCursor();
}
