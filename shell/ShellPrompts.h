#pragma once
// The files library's warnings and questions as boxes of the window program, and its busy
// indicator as the wait cursor.

#include "UserPrompts.h"

#include <functional>

class IShellDialogs;
class QWidget;

class CShellPrompts : public IUserPrompts {
  public:
    // `mainWindow` gives the current main window, or null while there is none.
    CShellPrompts(IShellDialogs& dialogs, std::function<QWidget*()> mainWindow)
        : dialogs_(dialogs), mainWindow_(std::move(mainWindow)) {}

    void ShowWarning(PromptOwner owner, const std::string& text,
                     const std::string& caption) override;
    bool AskYesNo(PromptOwner owner, Question question, const std::string& text,
                  const std::string& caption) override;
    void BeginBusy() override;
    void EndBusy() override;

  private:
    QWidget* OwnerWindow(PromptOwner owner) const;

    IShellDialogs& dialogs_;
    std::function<QWidget*()> mainWindow_;
};
