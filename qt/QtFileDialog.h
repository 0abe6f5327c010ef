#pragma once
// Qt's own file dialog as this program needs it: a typed name is checked and completed in the
// dialog, before it closes, and the dialog sits in the middle of its screen.

#include <QFileDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;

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
    // `defaultExtension` without dot; `pathMustExist` refuses a name in a missing folder.
    CQtFileDialog(bool openDialog, const std::string& title, const std::string& defaultExtension,
                  bool pathMustExist);

    // The text of the box that refuses a name whose folder is missing.
    static QString MissingFolderText(const QString& folder);

    // The file chosen from the list of names Qt cannot carry, as the system's bytes; nothing
    // when the choice was made in Qt's own list or name box.
    const std::optional<std::string>& UndecodedChoice() const { return undecodedChoice_; }

  protected:
    void accept() override;
    void showEvent(QShowEvent* event) override;

  private:
    void ListUndecodedFiles();

    bool openDialog_;
    std::string defaultExtension_;
    bool pathMustExist_;
    // Below Qt's own list: the files of the folder that it cannot show, listed through the file
    // layer and shown as Latin-1, the usual encoding of such names.
    QLabel* undecodedLabel_ = nullptr;
    QListWidget* undecoded_ = nullptr;
    std::optional<std::string> undecodedChoice_;
};
