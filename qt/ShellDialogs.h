#pragma once
// The Qt boxes and the Qt file dialog behind the application's dialog seam (CWindowDialogs turns
// the seam's requests into these). CQtShellDialogs shows real Qt boxes, and the tests and
// benchmarks put a scripted implementation in its place.

#include "AppDialogs.h" // BoxIcon

#include <QStringList>
#include <string>
#include <vector>

class QDialog;
class QWidget;

// One entry of a file dialog's type list.
struct FileFilter {
    std::string description;           // as the user reads it
    std::vector<std::string> patterns; // "*.rbk", "*.*", ...
};

// A folder offered beside the dialog's list, to go to with one click.
struct FilePlace {
    std::string label;  // as the user reads it
    std::string folder; // ends in its separator
};

struct FileDialogRequest {
    bool openDialog = true; // an open dialog, else a save dialog
    std::string title;
    std::string initialFileName;  // a folder with a file name or a wildcard pattern
    std::string defaultExtension; // without dot, for a name typed without one; may be empty
    std::vector<FileFilter> filters;
    bool fileMustExist = false;
    bool pathMustExist = false;
    bool overwritePrompt = false;
    QWidget* parent = nullptr; // the window that is disabled while the dialog is open
    // Offered after the dialog's own places; the dialog still opens in initialFileName's folder.
    std::vector<FilePlace> places;
};

struct FileDialogAnswer {
    bool accepted = false;
    std::string pathName; // the full path of the chosen file
};

class IShellDialogs {
  public:
    virtual ~IShellDialogs() = default;
    // A box with one OK button; `owner` null means a box of its own.
    virtual void ShowMessage(QWidget* owner, const std::string& text, const std::string& caption,
                             BoxIcon icon) = 0;
    // Yes and No with the question-mark icon; true only for Yes. Enter presses No when
    // `noIsDefault`, else Yes.
    virtual bool AskYesNo(QWidget* owner, const std::string& text, const std::string& caption,
                          bool noIsDefault) = 0;
    virtual FileDialogAnswer RunFileDialog(const FileDialogRequest& request) = 0;
    // Any other modal dialog of the shell, such as the About box.
    virtual void RunModal(QDialog& dialog) = 0;
};

// A type list in Qt's form: "description (patterns)" per entry, "*.*" meaning every file.
QStringList QtNameFilters(const std::vector<FileFilter>& filters);

// Real message boxes and Qt's own (non-native) file dialog.
class CQtShellDialogs : public IShellDialogs {
  public:
    void ShowMessage(QWidget* owner, const std::string& text, const std::string& caption,
                     BoxIcon icon) override;
    bool AskYesNo(QWidget* owner, const std::string& text, const std::string& caption,
                  bool noIsDefault) override;
    FileDialogAnswer RunFileDialog(const FileDialogRequest& request) override;
    void RunModal(QDialog& dialog) override;
};
