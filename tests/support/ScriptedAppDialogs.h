#pragma once
// A user of the application's dialog seam who answers from a script and remembers every box:
// the one scripted user of the document's tests, of both windows' tests and of the window
// benchmark. The real boxes and dialogs are each window's QtDialogsTest or RealDialogsTest.

#include "AppDialogs.h"
#include "PeerAwareness.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct AppBox {
    enum class Kind { Message, Question, FileDialog, About };
    Kind kind = Kind::Message;
    PromptOwner owner = PromptOwner::None;
    std::string text;    // a message's or question's text; a file dialog's initial file name
    std::string caption; // a box's caption or a dialog's title
    BoxIcon icon = BoxIcon::Warning;
    std::optional<Question> question; // questions only
    FileDialogOptions options;        // file dialogs only
    bool scripted = true;             // false when the script had no answer left
};

class ScriptedAppDialogs : public IAppDialogs {
  public:
    // Answers for the coming questions, in order; a question beyond the script gets No.
    void AnswerYes() { answers_.push_back(true); }
    void AnswerNo() { answers_.push_back(false); }
    // Answers for the coming file dialogs, in order; a dialog beyond the script is cancelled.
    void ChooseFile(std::string pathName) { files_.push_back(std::move(pathName)); }
    void CancelFile() { files_.push_back(std::nullopt); }

    // Runs while a box is "open", after it has been recorded; it may throw, as a box can.
    std::function<void(const AppBox&)> onBox;

    std::vector<AppBox> boxes;
    int busyDepth = 0;
    std::size_t PendingAnswers() const { return answers_.size() + files_.size(); }
    void Clear() {
        boxes.clear();
        answers_.clear();
        files_.clear();
    }
    std::vector<AppBox> Boxes(AppBox::Kind kind) const {
        std::vector<AppBox> found;
        for (const AppBox& box : boxes)
            if (box.kind == kind)
                found.push_back(box);
        return found;
    }
    // The messages that report something: every one but the note on what the peers make of
    // an export.
    std::vector<AppBox> Reports() const {
        std::vector<AppBox> found;
        for (const AppBox& box : Boxes(AppBox::Kind::Message))
            if (box.icon != BoxIcon::Information || box.caption != PeerMessages::kCaption)
                found.push_back(box);
        return found;
    }

    void ShowMessage(PromptOwner owner, const std::string& text, const std::string& caption,
                     BoxIcon icon) override {
        AppBox box;
        box.owner = owner;
        box.text = text;
        box.caption = caption;
        box.icon = icon;
        Record(std::move(box));
    }
    bool AskYesNo(PromptOwner owner, Question question, const std::string& text,
                  const std::string& caption) override {
        const bool scripted = !answers_.empty();
        const bool yes = scripted && answers_.front();
        if (scripted)
            answers_.pop_front();
        AppBox box;
        box.kind = AppBox::Kind::Question;
        box.owner = owner;
        box.text = text;
        box.caption = caption;
        box.icon = BoxIcon::Question;
        box.question = question;
        box.scripted = scripted;
        Record(std::move(box));
        return yes;
    }
    // The chosen path comes back as scripted: no extension is added here.
    std::optional<ChosenFile> ChooseFile(const FileDialogOptions& options) override {
        const bool scripted = !files_.empty();
        std::optional<std::string> choice;
        if (scripted) {
            choice = files_.front();
            files_.pop_front();
        }
        AppBox box;
        box.kind = AppBox::Kind::FileDialog;
        box.owner = options.owner;
        box.text = options.initialFileName;
        box.caption = options.title;
        box.options = options;
        box.scripted = scripted;
        Record(std::move(box));
        if (!choice)
            return std::nullopt;
        const auto slash = choice->find_last_of("/\\");
        return ChosenFile{*choice,
                          slash == std::string::npos ? *choice : choice->substr(slash + 1)};
    }
    void ShowAbout(PromptOwner owner) override {
        AppBox box;
        box.kind = AppBox::Kind::About;
        box.owner = owner;
        box.caption = AboutBoxText().caption;
        Record(std::move(box));
    }
    void BeginBusy() override { ++busyDepth; }
    void EndBusy() override { --busyDepth; }

  private:
    void Record(AppBox box) {
        boxes.push_back(std::move(box));
        if (onBox)
            onBox(boxes.back());
    }

    std::deque<bool> answers_;
    std::deque<std::optional<std::string>> files_;
};
