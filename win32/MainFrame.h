#pragma once
// The program's one window: a fixed-size frame with the menu bar and its logo, the report and a
// status bar. Menus, shortcut keys and prompts are built from the command table; every command,
// from a menu, a key or the logo, runs through RunCommand, which checks its enable rule.

#include "ClientsWindow.h"
#include "CreditDocument.h"
#include "InfoView.h"
#include "StatusPanes.h"

#include <functional>
#include <memory>
#include <oleacc.h>
#include <string>
#include <windows.h>

class CMainFrame : public IDocumentFrame {
  public:
    // The outer size at the reference font ("MS Shell Dlg", 8 points, at 96 DPI); with another
    // message font or DPI the window keeps the same size in that font's dialog units.
    static constexpr int kOuterWidth = 480;
    static constexpr int kOuterHeight = 320;
    static constexpr int kStatusBarId = 59393;
    static constexpr COLORREF kLogoTransparent = RGB(0xC0, 0xC0, 0xC0);
    static constexpr const wchar_t* kClassName = L"RatiobooksMainFrame";

    CMainFrame(CCreditDocument& document, HINSTANCE instance);
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Creates the window, not yet shown. False when any part could not be created.
    bool Create();
    HWND Handle() const { return window_; }

    // What the message loop does for this window before dispatching: its shortcut keys. True
    // when the message was handled.
    bool PreTranslateMessage(MSG& message);
    // Tells the lock-key panes what the keyboard says now.
    void UpdateIndicators();

    // Runs one command, if its rule allows it now.
    void RunCommand(unsigned commandId);

    // IDocumentFrame
    void SetWindowTitle(const std::string& title) override;
    void ShowAndActivate() override;
    void RequestClose() override;
    // Made the first time (View > Clients, Ctrl+L, or a double-click on the report); it
    // follows every command that changes the collection.
    void ShowClients() override;
    // The clients view; null until it is first opened.
    CClientsWindow* ClientsView() const { return clients_.get(); }

    // What a person sees, for tests.
    std::string Caption() const;
    // The message pane (0) and the CAP, NUM and SCRL panes (1 to 3).
    std::string StatusText(int pane) const;
    HMENU MenuBar() const { return menuBar_; }
    // The message pane shows `prompt` over the whole bar, or the idle text when it is empty.
    void ShowPrompt(const std::string& prompt);
    bool PromptShown() const;
    HWND StatusBar() const { return statusBar_; }
    HACCEL Accelerators() const { return accelerators_; }
    CInfoView& InfoView() { return infoView_; }
    UINT Dpi() const { return dpi_; }

    // Asked when the cursor is set: true while a long operation runs (the wait cursor).
    std::function<bool()> isBusy;
    // The message loop ends when the window is destroyed.
    bool quitOnDestroy = false;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    bool OnCreate();
    void BuildMenuBar();
    void BuildAccelerators();
    bool CreateStatusBar();
    void ApplyDpi(UINT dpi);
    SIZE OuterSize() const;
    int ScaleX(int pixels) const;
    void Layout();
    void SetStatusParts();
    void OnInitMenuPopup(HMENU popup);
    void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    bool OnMeasureItem(MEASUREITEMSTRUCT& item);
    bool OnDrawItem(const DRAWITEMSTRUCT& item);
    int LogoScalePercent() const;

    CCreditDocument& document_;
    HINSTANCE instance_;
    HWND window_ = nullptr;
    HWND statusBar_ = nullptr;
    CStatusPanes statusPanes_; // its lock-key panes and tooltips
    HMENU menuBar_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HFONT font_ = nullptr;
    HFONT reportFont_ = nullptr; // the report's, where the monitor keeps the window smaller
    UINT dpi_ = 96;
    SIZE fontUnits_{};      // the message font's scale units (FontScaleUnits) at the window's DPI
    SIZE referenceUnits_{}; // those of the reference font
    std::wstring logoName_;
    MSAAMENUINFO logoAccessible_{}; // the logo item's data
    CInfoView infoView_;
    std::unique_ptr<CClientsWindow> clients_; // its window goes with this one, which owns it
};
