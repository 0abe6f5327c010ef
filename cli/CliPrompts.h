#pragma once
// The files library's prompts on a terminal without a window: every warning goes to standard
// error as "CAPTION: text", and every question is answered by which it is, without asking
// anyone: Yes, except for the trusted.met question when the caller turned that off.

#include "UserPrompts.h"

#include <ostream>

class CTerminalProgress;

class CCliPrompts : public IUserPrompts {
  public:
    CCliPrompts(std::ostream& err, bool importTrusted) : err_(err), importTrusted_(importTrusted) {}
    // Where the record loops show their progress; none while standard error is not a terminal.
    void ShowProgressOn(CTerminalProgress* progress) { progress_ = progress; }

    void ShowWarning(PromptOwner owner, const std::string& text,
                     const std::string& caption) override;
    bool AskYesNo(PromptOwner owner, Question question, const std::string& text,
                  const std::string& caption) override;
    void BeginBusy() override;
    void EndBusy() override;

  private:
    std::ostream& err_;
    bool importTrusted_;
    CTerminalProgress* progress_ = nullptr;
};
