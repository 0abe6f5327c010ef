#pragma once
// The one way the application puts a box or a file dialog in front of the user, in no toolkit's
// terms. Each front end implements it with its own boxes (the Qt window, the Win32 window); the
// tests implement it with scripted answers.

#include "UserPrompts.h"

#include <cstdint>
#include <optional>
#include <string>

enum class BoxIcon {
    Warning,     // exclamation mark
    Question,    // question mark
    Critical,    // stop sign
    Information, // a note that something went well
};

// What a command asks of its file dialog. The texts are the program's own, as it passes them:
// the default extension as "*.rbk", the filter as "description|pattern|...||".
struct FileDialogOptions {
    bool openDialog = true; // an open dialog, else a save dialog
    std::string title;
    std::string initialFileName; // a folder with a file name, or with a wildcard pattern
    std::string defaultExtension;
    std::string filter;
    std::uint32_t flags = 0;                     // DialogFlag bits (CommandIds.h)
    PromptOwner owner = PromptOwner::MainWindow; // disabled while the dialog is open
};

// The file the user confirmed: the full path, with the default extension applied as the front
// end's dialog applies it, and the name part alone.
struct ChosenFile {
    std::string pathName;
    std::string fileName;
};

// The About box's texts.
struct AboutText {
    std::string caption;
    std::string versionLine; // "Tallnox Ratiobooks Version 0.063"
    std::string notice;      // who wrote it
};
AboutText AboutBoxText();

// The extension a file dialog adds to a typed name, from the form the program passes: "*.rbk"
// and ".rbk" give "rbk"; a pattern with wildcards ("*.*") gives none.
std::string PlainExtension(const std::string& defaultExtension);

class IAppDialogs {
  public:
    virtual ~IAppDialogs() = default;
    // A box with one OK button.
    virtual void ShowMessage(PromptOwner owner, const std::string& text, const std::string& caption,
                             BoxIcon icon) = 0;
    // Yes and No with the question-mark icon; true only for Yes. `question` says what is asked,
    // `text` is what a person reads.
    virtual bool AskYesNo(PromptOwner owner, Question question, const std::string& text,
                          const std::string& caption) = 0;
    // Nothing when the user cancelled or the dialog could not be shown.
    virtual std::optional<ChosenFile> ChooseFile(const FileDialogOptions& options) = 0;
    // The modal About box (AboutBoxText).
    virtual void ShowAbout(PromptOwner owner) = 0;
    // The busy indicator (the wait cursor) around long file operations; calls nest.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
};
