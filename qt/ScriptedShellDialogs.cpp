/*
 * Stands in for real dialogs: questions and file dialogs take the front entry of their own queue,
 * while messages and modal dialogs use none. Record then stores the box and runs onBox before the
 * caller gets its answer, so answers queued inside onBox serve later boxes.
 */
#include "ScriptedShellDialogs.h"

#include <QDialog>
#include <QWidget>

void CScriptedShellDialogs::Clear() {
    boxes.clear();
    answers_.clear();
    files_.clear();
}

void CScriptedShellDialogs::Record(ShellBox box) {
    boxes.push_back(std::move(box));
    // The reference passed on is valid only until `boxes` grows or is cleared.
    if (onBox)
        onBox(boxes.back());
}

void CScriptedShellDialogs::ShowMessage(QWidget* owner, const std::string& text,
                                        const std::string& caption, BoxIcon icon) {
    Record({ShellBox::Kind::Message, owner, text, caption, icon, {}, true, true});
}

bool CScriptedShellDialogs::AskYesNo(QWidget* owner, const std::string& text,
                                     const std::string& caption, bool noIsDefault) {
    // Read before the pop: with one Yes queued, the queue is empty afterwards, yet the box counts
    // as scripted.
    const bool scripted = !answers_.empty();
    const bool yes = scripted && answers_.front();
    if (scripted)
        answers_.pop_front();
    Record({ShellBox::Kind::Question,
            owner,
            text,
            caption,
            BoxIcon::Question,
            {},
            true,
            scripted,
            noIsDefault});
    return yes;
}

FileDialogAnswer CScriptedShellDialogs::RunFileDialog(const FileDialogRequest& request) {
    const bool scripted = !files_.empty();
    // Stays empty for a scripted cancel and for an exhausted script alike; only the recorded
    // `scripted` differs.
    std::optional<std::string> choice;
    if (scripted) {
        choice = files_.front();
        files_.pop_front();
    }
    // A null parent counts as enabled.
    const bool parentEnabled = request.parent == nullptr || request.parent->isEnabled();
    Record({ShellBox::Kind::FileDialog, request.parent, request.initialFileName, request.title,
            BoxIcon::Question, request, parentEnabled, scripted});
    if (!choice)
        return {};
    return {true, *choice};
}

void CScriptedShellDialogs::RunModal(QDialog& dialog) {
    // The dialog is never executed, so its result stays untouched.
    Record({ShellBox::Kind::Modal,
            dialog.parentWidget(),
            dialog.metaObject()->className(),
            dialog.windowTitle().toStdString(),
            BoxIcon::Warning,
            {},
            true,
            true});
}
