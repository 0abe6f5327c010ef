#pragma once
// The one file dialog of the Qt window: Qt's own dialog with the program's type list, title,
// flags and initial name, the peers' folders as places, a typed name checked and completed in
// the dialog before it closes, and the files Qt cannot name listed through the file layer. It
// sits in the middle of its screen, with the main window disabled while it is open.

#include "AppDialogs.h"
#include "PeerFolders.h"

#include <QFileDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;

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

// Splits a type list written as "description|pattern|description|pattern||"; several patterns
// of one entry are separated by ";".
std::vector<FileFilter> ParseFilter(const std::string& filter);

// A type list in Qt's form: "description (patterns)" per entry, "*.*" meaning every file.
QStringList QtNameFilters(const std::vector<FileFilter>& filters);

// The peers' configuration folders as places of the dialog: "aMule", "eMule", "eMule (2)", ...
std::vector<FilePlace> PeerPlaces(const std::vector<PeerFolder>& folders);

// `pathName` with ".extension" added when its file name has no extension and the name as typed
// does not exist; an open dialog adds it only when the name with the extension exists.
std::string WithDefaultExtension(const std::string& pathName, const std::string& extension,
                                 bool openDialog);

// The names of `names` that Qt cannot carry: those that are not text of the system's encoding
// (a Latin-1 "caf\xe9.met" where names are UTF-8), which Qt's own list leaves out.
std::vector<std::string> NamesQtCannotShow(const std::vector<std::string>& names);

// The size a window of size `wanted` takes on a screen area of size `available`: no larger than
// the area, and no smaller than `minimum`, below which its contents would not show.
QSize FittedSize(const QSize& wanted, const QSize& minimum, const QSize& available);

// Qt's file dialog keeps the folders a user visited in a settings file of its own
// (~/.config/QtProject.conf) and reads them back. This program stores no settings, so Qt's
// settings are sent to a place that can be neither read nor created. Safe to call repeatedly.
void KeepQtSettingsAway();

class CQtFileDialog : public QFileDialog {
    Q_OBJECT
  public:
    static constexpr std::size_t kFileNameBufferSize = 260; // initial names keep 259 characters

    // The chosen file, or nothing when the user cancelled. `owner` is disabled while the
    // dialog is open and has its focus back afterwards; `places` are offered after the
    // dialog's own, and the dialog still opens in the folder of the initial name.
    static std::optional<ChosenFile> Run(const FileDialogOptions& options, QWidget* owner,
                                         const std::vector<PeerFolder>& places = {});

    // The text of the box that refuses a name whose folder is missing.
    static QString MissingFolderText(const QString& folder);

  protected:
    void accept() override;
    void showEvent(QShowEvent* event) override;

  private:
    CQtFileDialog(const FileDialogOptions& options, const std::vector<FilePlace>& places,
                  QWidget* owner);

    // The confirmed file as the system's bytes, with the default extension applied.
    std::string ChosenPath() const;
    void ListUndecodedFiles();

    bool openDialog_;
    std::string defaultExtension_; // without dot; may be empty
    bool pathMustExist_;
    // Below Qt's own list: the files of the folder that it cannot show, listed through the file
    // layer and shown as Latin-1, the usual encoding of such names.
    QLabel* undecodedLabel_ = nullptr;
    QListWidget* undecoded_ = nullptr;
    // The file chosen from that list, as the system's bytes.
    std::optional<std::string> undecodedChoice_;
};
