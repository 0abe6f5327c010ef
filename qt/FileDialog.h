#pragma once
// The one file dialog of the program: an open or save dialog in the middle of the screen (the
// dialog behind the seam centres itself from its real size), with the main window disabled while
// it is open.

#include "FilePaths.h"
#include "ShellDialogs.h"

#include <cstdint>
#include <string>
#include <vector>

class QWidget;
struct PeerFolder;

// The peers' configuration folders as places of the dialog: "aMule", "eMule", "eMule (2)", ...
std::vector<FilePlace> PeerPlaces(const std::vector<PeerFolder>& folders);

// Splits a type list written as "description|pattern|description|pattern||"; several patterns
// of one entry are separated by ";".
std::vector<FileFilter> ParseFilter(const char* filter);

// The extension a typed name without one receives: "*.rbk" gives "rbk"; nothing for "*.*".
std::string ExtensionOf(const char* defaultExtension);

// `pathName` with ".extension" added when its file name has no extension and the name as typed
// does not exist; an open dialog adds it only when the name with the extension exists.
std::string WithDefaultExtension(const std::string& pathName, const std::string& extension,
                                 bool openDialog);

class AFCFileDialog {
  public:
    static constexpr std::size_t kFileNameBufferSize = 260; // initial names keep 259 characters

    AFCFileDialog(IShellDialogs& dialogs, bool openFileDialog, const char* defaultExtension,
                  const std::string& initialFileName, std::uint32_t flags, const char* filter,
                  QWidget* parent);

    // kIdOk when the user confirmed a file, kIdCancel otherwise.
    int DoModal();

    // After kIdOk: the full path, and the file's name without its folder.
    std::string GetPathName() const { return pathName_; }
    std::string GetFileName() const { return SplitPath(pathName_).name; }

    // Callers set these between construction and DoModal.
    std::string title;
    std::uint32_t flags;

    const std::string& InitialFileName() const { return initialFileName_; }

  private:
    IShellDialogs& dialogs_;
    QWidget* parent_;
    bool openFileDialog_;
    std::string defaultExtension_;
    std::string initialFileName_;
    std::vector<FileFilter> filters_;
    std::string pathName_;
};
