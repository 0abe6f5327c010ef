#pragma once
// The application's dialog seam in the Qt window: a box owned by the main window belongs to the
// frame's widget, a file dialog is the centred AFCFileDialog, the About box is CAboutBox, and
// the busy indicator is the wait cursor. The boxes themselves are shown by an IShellDialogs: the
// real Qt ones, or a script in the tests and benchmarks.

#include "AppDialogs.h"

#include <functional>

class IShellDialogs;
class QWidget;

class CWindowDialogs : public IAppDialogs {
  public:
    // `mainWindow` gives the current main window, or null while there is none.
    CWindowDialogs(IShellDialogs& boxes, std::function<QWidget*()> mainWindow)
        : boxes_(boxes), mainWindow_(std::move(mainWindow)) {}

    void ShowMessage(PromptOwner owner, const std::string& text, const std::string& caption,
                     BoxIcon icon) override;
    bool AskYesNo(PromptOwner owner, Question question, const std::string& text,
                  const std::string& caption) override;
    std::optional<ChosenFile> ChooseFile(const FileDialogOptions& options) override;
    void ShowAbout(PromptOwner owner) override;
    void BeginBusy() override;
    void EndBusy() override;

  private:
    QWidget* OwnerWindow(PromptOwner owner) const;

    IShellDialogs& boxes_;
    std::function<QWidget*()> mainWindow_;
};
