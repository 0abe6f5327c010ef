#pragma once
// An IShellDialogs that answers from a script and records every box, for tests and benchmarks
// that drive the real main window without a user.

#include "ShellDialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ShellBox {
    enum class Kind { Message, Question, FileDialog, Modal };
    Kind kind = Kind::Message;
    QWidget* owner = nullptr;
    std::string text;    // the box's text; for a modal dialog its class name
    std::string caption; // the box's caption or the dialog's title
    BoxIcon icon = BoxIcon::Warning;
    FileDialogRequest request; // file dialogs only
    bool parentEnabled = true; // file dialogs: whether their parent was enabled while open
    bool scripted = true;      // false when the script had no answer left
    bool noIsDefault = false;  // questions: Enter presses No
};

class CScriptedShellDialogs : public IShellDialogs {
  public:
    // Answers for the coming questions, in order; a question beyond the script gets No.
    void AnswerYes() { answers_.push_back(true); }
    void AnswerNo() { answers_.push_back(false); }
    // Answers for the coming file dialogs, in order; a dialog beyond the script is cancelled.
    void ChooseFile(std::string pathName) { files_.push_back(std::move(pathName)); }
    void CancelFile() { files_.push_back(std::nullopt); }

    // Runs while a box is "open", after it has been recorded.
    std::function<void(const ShellBox&)> onBox;

    std::vector<ShellBox> boxes;
    std::size_t PendingAnswers() const { return answers_.size() + files_.size(); }
    void Clear();

    void ShowMessage(QWidget* owner, const std::string& text, const std::string& caption,
                     BoxIcon icon) override;
    bool AskYesNo(QWidget* owner, const std::string& text, const std::string& caption,
                  bool noIsDefault) override;
    FileDialogAnswer RunFileDialog(const FileDialogRequest& request) override;
    void RunModal(QDialog& dialog) override;

  private:
    void Record(ShellBox box);

    std::deque<bool> answers_;
    std::deque<std::optional<std::string>> files_;
};
