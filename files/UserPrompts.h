#pragma once
// The files library's only way to reach the user: a warning, a yes/no question and a busy
// indicator. The window program answers with message boxes and a wait cursor, the command-line
// tool with standard error, and the tests with scripted answers.

#include <string>

// Which window a box belongs to: the main window, or none at all.
enum class PromptOwner { None, MainWindow };

// Which question is asked, so that an answerer without a person (the command-line tool, a
// script) decides by what is asked, never by comparing the text shown.
enum class Question {
    ImportFormat,            // "... credit format\nDo you want to import it ?"
    ImportTrusted,           // "There is also a trusted.met\nDo you want to import it too ?"
    SaveChanges,             // "Data still not saved\nDo you want to save it ?"
    ExportOverRunningPeer,   // "eMule is running and will overwrite this file ... Export anyway?"
    ExportOldLayoutForAMule, // an old-layout clients.met for aMule's configuration folder
    ReplaceOtherKind,        // "%s\nis not ...\nReplace it anyway ?": a file of another kind
    ReplaceRicherClientsMet, // "%s\nholds %d clients that are not in the collection, ..."
    RemoveClients,           // "Remove 3 clients from the collection ?"
};

// Whether No is the button Enter presses: for every question whose Yes replaces a file that
// may be lost by it; Yes for the others.
inline bool NoIsDefault(Question question) {
    return question == Question::ExportOverRunningPeer ||
           question == Question::ExportOldLayoutForAMule ||
           question == Question::ReplaceOtherKind || question == Question::ReplaceRicherClientsMet ||
           question == Question::RemoveClients;
}

class IUserPrompts {
  public:
    virtual ~IUserPrompts() = default;
    // One OK button and the exclamation-mark icon.
    virtual void ShowWarning(PromptOwner owner, const std::string& text,
                             const std::string& caption) = 0;
    // Yes and No with the question-mark icon; true only for Yes. `text` is what a person sees.
    virtual bool AskYesNo(PromptOwner owner, Question question, const std::string& text,
                          const std::string& caption) = 0;
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
};

// Shows the busy indicator for a scope, and ends it however the scope is left.
class CBusyScope {
  public:
    explicit CBusyScope(IUserPrompts& prompts) : prompts_(prompts) { prompts_.BeginBusy(); }
    ~CBusyScope() { prompts_.EndBusy(); }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

  private:
    IUserPrompts& prompts_;
};
