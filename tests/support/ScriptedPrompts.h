#pragma once
// A user who answers from a script and remembers every box shown.

#include "UserPrompts.h"

#include <deque>
#include <string>
#include <vector>

struct ShownBox {
    enum class Kind { Warning, Question } kind;
    PromptOwner owner;
    std::string text;
    std::string caption;
};

class ScriptedPrompts : public IUserPrompts {
  public:
    // Answers for the questions to come, in order; once they run out every answer is `fallback`.
    std::deque<bool> answers;
    bool fallback = true;
    std::vector<ShownBox> boxes;
    std::vector<Question> questions; // which questions were asked, in order
    int busyDepth = 0;
    int busyShown = 0;
    int busyShownAtLastBox = 0; // busyShown when the last box was shown

    void ShowWarning(PromptOwner owner, const std::string& text,
                     const std::string& caption) override {
        boxes.push_back({ShownBox::Kind::Warning, owner, text, caption});
        busyShownAtLastBox = busyShown;
    }
    bool AskYesNo(PromptOwner owner, Question question, const std::string& text,
                  const std::string& caption) override {
        boxes.push_back({ShownBox::Kind::Question, owner, text, caption});
        busyShownAtLastBox = busyShown;
        questions.push_back(question);
        if (answers.empty())
            return fallback;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void BeginBusy() override {
        ++busyDepth;
        ++busyShown;
    }
    void EndBusy() override { --busyDepth; }

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes)
            out.push_back(b.text);
        return out;
    }
};
