#include "WindowDialogs.h"

#include "AboutBox.h"
#include "CommandIds.h"
#include "FileDialog.h"
#include "ShellDialogs.h"

#include <QCursor>
#include <QGuiApplication>

QWidget* CWindowDialogs::OwnerWindow(PromptOwner owner) const {
    return owner == PromptOwner::MainWindow && mainWindow_ ? mainWindow_() : nullptr;
}

void CWindowDialogs::ShowMessage(PromptOwner owner, const std::string& text,
                                 const std::string& caption, BoxIcon icon) {
    boxes_.ShowMessage(OwnerWindow(owner), text, caption, icon);
}

// A person reads the text; the question's identity is for answerers without one, and says
// which button Enter presses.
bool CWindowDialogs::AskYesNo(PromptOwner owner, Question question, const std::string& text,
                              const std::string& caption) {
    return boxes_.AskYesNo(OwnerWindow(owner), text, caption, NoIsDefault(question));
}

std::optional<ChosenFile> CWindowDialogs::ChooseFile(const FileDialogOptions& options) {
    AFCFileDialog dialog(boxes_, options.openDialog, options.defaultExtension.c_str(),
                         options.initialFileName, options.flags, options.filter.c_str(),
                         OwnerWindow(options.owner));
    dialog.title = options.title;
    if (dialog.DoModal() != kIdOk)
        return std::nullopt;
    return ChosenFile{dialog.GetPathName(), dialog.GetFileName()};
}

void CWindowDialogs::ShowAbout(PromptOwner owner) {
    CAboutBox about(OwnerWindow(owner));
    boxes_.RunModal(about);
}

// Qt keeps a stack of override cursors, so nested busy scopes unwind correctly.
void CWindowDialogs::BeginBusy() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void CWindowDialogs::EndBusy() {
    QGuiApplication::restoreOverrideCursor();
}
