#pragma once
// The application's boxes and dialogs as the Qt window shows them: message boxes, the file
// dialog (CQtFileDialog), the About box and the wait cursor, a box of the main window owned by
// its widget.

#include "AppDialogs.h"

#include <functional>

class QWidget;

class CQtDialogs : public IAppDialogs {
  public:
    // `mainWindow` gives the main window, or null while there is none.
    explicit CQtDialogs(std::function<QWidget*()> mainWindow)
        : mainWindow_(std::move(mainWindow)) {}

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

    std::function<QWidget*()> mainWindow_;
};
