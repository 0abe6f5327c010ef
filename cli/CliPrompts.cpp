/*
 * Answers and warns without waiting for input, and passes the busy calls on to the progress
 * display if one is set.
 */
#include "CliPrompts.h"

#include "Progress.h"

void CCliPrompts::ShowWarning(PromptOwner, const std::string& text, const std::string& caption) {
    // Ends the progress line first, or the warning would run on from it.
    if (progress_ != nullptr)
        progress_->BreakLine();
    err_ << caption << ": " << text << '\n' << std::flush;
}

bool CCliPrompts::AskYesNo(PromptOwner, Question question, const std::string&, const std::string&) {
    if (question == Question::ImportTrusted)
        return importTrusted_;
    return true; // the format question: the user named the file
}

void CCliPrompts::BeginBusy() {
    if (progress_ != nullptr)
        progress_->Begin();
}

void CCliPrompts::EndBusy() {
    if (progress_ != nullptr)
        progress_->End();
}
