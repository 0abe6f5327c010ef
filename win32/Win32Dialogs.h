#pragma once
// The application's boxes and dialogs as Windows shows them: MessageBoxW, the common file
// dialogs and the About box from the resources, owned by the main window.

#include "AppDialogs.h"
#include "FileDialogWin32.h"

#include <functional>
#include <windows.h>

class CWin32Dialogs : public IAppDialogs {
  public:
    // `mainWindow` gives the main window, or null while there is none.
    CWin32Dialogs(HINSTANCE resources, std::function<HWND()> mainWindow)
        : resources_(resources), mainWindow_(std::move(mainWindow)) {}

    void ShowMessage(PromptOwner owner, const std::string& text, const std::string& caption,
                     BoxIcon icon) override;
    bool AskYesNo(PromptOwner owner, Question question, const std::string& text,
                  const std::string& caption) override;
    std::optional<ChosenFile> ChooseFile(const FileDialogOptions& options) override;
    void ShowAbout(PromptOwner owner) override;
    void BeginBusy() override;
    void EndBusy() override;

    bool IsBusy() const { return busyDepth_ > 0; }

    // Tests: called with each file dialog and About box once it is on screen.
    std::function<void(HWND dialog)> onDialogShown;

  private:
    HWND OwnerWindow(PromptOwner owner) const;
    // After each message box: the main window is the active one again.
    void ReactivateMainWindow() const;

    HINSTANCE resources_;
    std::function<HWND()> mainWindow_;
    int busyDepth_ = 0;
    HCURSOR cursorBeforeBusy_ = nullptr;
};

// The box style of an icon.
UINT MessageBoxIconStyle(BoxIcon icon);

// Runs the About box of the resources, centred on `owner` (on the screen without one).
void RunAboutBox(HINSTANCE resources, HWND owner,
                 const std::function<void(HWND dialog)>& onShown = {});
