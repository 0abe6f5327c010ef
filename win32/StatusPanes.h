#pragma once
// What the status bar shows beyond its own parts: the CAP, NUM and SCRL panes as child windows
// named "Caps Lock", "Num Lock" and "Scroll Lock" (a part's only name is its text, blank while
// its key is off), and a message the bar cuts, ending in "..." with its whole text as a tooltip.

#include <string>
#include <windows.h>

class CStatusPanes {
  public:
    CStatusPanes() = default;
    CStatusPanes(const CStatusPanes&) = delete;
    CStatusPanes& operator=(const CStatusPanes&) = delete;

    // Over `bar`, whose parts 1 to 3 the panes cover; they and the tooltips go with it.
    bool Create(HWND bar, HINSTANCE instance);
    // After the bar's parts or font changed: the panes over their parts, in the bar's font;
    // `margins` is what the bar keeps left and right of a message.
    void Place(int margins);

    // The idle text in the first part, the lock-key panes beside it; its whole text is the
    // part's tooltip where the part cuts it.
    void ShowIdle(const std::string& text);
    // A prompt over the whole bar, the panes stepping aside (the bar's simple mode); where the
    // bar cuts it, its whole text shows above the bar while it is shown.
    void ShowPrompt(const std::string& prompt);

    void SetLockKey(int pane, bool on);
    // What the pane shows: its key's label while the key is on and no prompt covers it.
    std::string LockKeyText(int pane) const;

  private:
    struct Pane {
        HWND window = nullptr;
        int index = 0;
        bool on = false;
    };
    static LRESULT CALLBACK PaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR data);
    static void Draw(const Pane& pane, HDC dc);
    // `text` as it fits in `room` pixels of the bar's font, ending in "..." where it is cut.
    std::wstring Fitted(const std::wstring& text, int room) const;
    void SetTip(HWND tip, const std::wstring& text);

    HWND bar_ = nullptr;
    Pane panes_[3];
    HWND idleTip_ = nullptr;   // shown under the pointer, over the first part
    HWND promptTip_ = nullptr; // shown above the bar while a cut prompt is
    int margins_ = 0;
};
