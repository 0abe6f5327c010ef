/*
 * Puts three lock-key labels and two tooltips on a status bar and switches it between an idle
 * message and a prompt over its whole width. Create makes the child windows, and Place lines them
 * up with the bar's parts, so the parts must be set before it runs. ShowIdle and ShowPrompt then
 * change the bar's simple mode, which also decides whether the label windows are visible. Both cut
 * their text with Fitted and give the whole of it in a tooltip when it was cut.
 */
#include "StatusPanes.h"

#include "DpiScale.h"
#include "StringTable.h"
#include "WindowsText.h"

#include <commctrl.h>
#include <initializer_list>

namespace {

// The one tool of each tooltip: the bar.
TOOLINFOW ToolOf(HWND bar) {
    // The id stays 0, so window and id together name the same tool in each message sent to a
    // tooltip.
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = bar;
    return tool;
}

HWND CreateTip(HWND bar, HINSTANCE instance, UINT flags) {
    // Owned by the frame, so they go with it.
    HWND tip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, GetParent(bar), nullptr, instance, nullptr);
    if (tip == nullptr)
        return nullptr;
    static wchar_t none[] = L"";
    TOOLINFOW tool = ToolOf(bar);
    tool.uFlags = flags;
    tool.lpszText = none; // a tip with no text does not show
    // A tooltip that did not take its tool is destroyed here, so the caller gets either a usable
    // one or null.
    if (SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) == 0) {
        DestroyWindow(tip);
        return nullptr;
    }
    return tip;
}

} // namespace

// After a failure part-way, the windows already made stay until their parent or owner is
// destroyed.
bool CStatusPanes::Create(HWND bar, HINSTANCE instance) {
    bar_ = bar;
    for (int index = 0; index < 3; ++index) {
        Pane& pane = panes_[index];
        pane.index = index;
        // A static control: its window text is the name assistive technology reads; it draws
        // its key's label, or nothing, itself.
        pane.window =
            CreateWindowExW(0, WC_STATICW, Widen(StringId::kLockKeyNames[index]).c_str(),
                            WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, bar, nullptr, instance, nullptr);
        // The subclass keeps the address of this array element, so the object must stay in place
        // and outlive the pane windows.
        if (pane.window == nullptr ||
            !SetWindowSubclass(pane.window, PaneProc, 0, reinterpret_cast<DWORD_PTR>(&pane)))
            return false;
    }
    // The idle tip watches the bar's mouse messages and shows on hovering; the prompt tip shows
    // only when ShowPrompt activates it, at the position given there.
    idleTip_ = CreateTip(bar, instance, TTF_SUBCLASS);
    promptTip_ = CreateTip(bar, instance, TTF_TRACK | TTF_ABSOLUTE);
    return idleTip_ != nullptr && promptTip_ != nullptr;
}

LRESULT CALLBACK CStatusPanes::PaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR data) {
    const Pane& pane = *reinterpret_cast<const Pane*>(data);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        Draw(pane, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        Draw(pane, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return TRUE; // the bar, drawn first, shows through
    case WM_NCDESTROY:
        // The subclass has to come off before the window is gone; the message still goes on to the
        // control's own procedure.
        RemoveWindowSubclass(window, PaneProc, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// A key that is off paints nothing, which leaves the bar's background as the blank pane.
void CStatusPanes::Draw(const Pane& pane, HDC dc) {
    if (!pane.on)
        return;
    RECT area{};
    GetClientRect(pane.window, &area);
    const std::wstring label = Widen(LoadResString(StringId::kLockKeyPanes[pane.index]));
    auto* font = reinterpret_cast<HFONT>(SendMessageW(pane.window, WM_GETFONT, 0, 0));
    const HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old != nullptr)
        SelectObject(dc, old);
}

void CStatusPanes::Place(int margins) {
    margins_ = margins;
    const auto font = static_cast<WPARAM>(SendMessageW(bar_, WM_GETFONT, 0, 0));
    // Placing during a prompt keeps the panes hidden; shown, they would cover its text.
    const bool simple = SendMessageW(bar_, SB_ISSIMPLE, 0, 0) != 0;
    for (Pane& pane : panes_) {
        // Inside the part's border, which the bar draws.
        RECT part{};
        // Part 0 is the message, so pane 0 lies over part 1.
        SendMessageW(bar_, SB_GETRECT, static_cast<WPARAM>(pane.index + 1),
                     reinterpret_cast<LPARAM>(&part));
        InflateRect(&part, -GetSystemMetrics(SM_CXBORDER), -GetSystemMetrics(SM_CYBORDER));
        SendMessageW(pane.window, WM_SETFONT, font, FALSE);
        SetWindowPos(pane.window, nullptr, part.left, part.top, part.right - part.left,
                     part.bottom - part.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (simple ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
    }
    // The tips in the bar's font, wrapped to the bar's width.
    RECT bar{};
    GetClientRect(bar_, &bar);
    for (HWND tip : {idleTip_, promptTip_}) {
        SendMessageW(tip, WM_SETFONT, font, FALSE);
        // Setting a maximum width is also what lets a tooltip break its text into lines.
        SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, bar.right);
    }
}

// Drops characters from the end until the rest fits together with the dots. With 10-pixel
// characters and room for 50, "ABCDEFG" becomes "AB...". Where not even the dots fit, they are
// returned alone.
std::wstring CStatusPanes::Fitted(const std::wstring& text, int room) const {
    HDC dc = GetDC(bar_);
    auto* font = reinterpret_cast<HFONT>(SendMessageW(bar_, WM_GETFONT, 0, 0));
    const HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    const auto width = [dc](const std::wstring& shown) { return TextWidthIn(dc, shown); };
    std::wstring shown = text;
    if (width(shown) > room) {
        while (!shown.empty() && width(shown + L"...") > room)
            shown.pop_back();
        shown += L"...";
    }
    if (old != nullptr)
        SelectObject(dc, old);
    ReleaseDC(bar_, dc);
    return shown;
}

void CStatusPanes::SetTip(HWND tip, const std::wstring& text) {
    TOOLINFOW tool = ToolOf(bar_);
    tool.lpszText = const_cast<wchar_t*>(text.c_str()); // copied by the tooltip
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CStatusPanes::ShowIdle(const std::string& text) {
    TOOLINFOW tool = ToolOf(bar_);
    SendMessageW(promptTip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    SetTip(promptTip_, {});
    // The bar keeps its simple-mode text apart from that of its parts, so simple mode ends before
    // the first part is measured and filled.
    SendMessageW(bar_, SB_SIMPLE, FALSE, 0);
    for (const Pane& pane : panes_)
        ShowWindow(pane.window, SW_SHOWNA);
    // The first part has no border of its own.
    SendMessageW(bar_, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&tool.rect));
    const std::wstring whole = Widen(text);
    // A first part 300 pixels wide with margins of 12 leaves 288 for the text.
    const std::wstring shown = Fitted(whole, tool.rect.right - tool.rect.left - margins_);
    SendMessageW(bar_, SB_SETTEXTW, 0 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(shown.c_str()));
    // The tip's hover area follows the first part, whose width changes with the layout.
    SendMessageW(idleTip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    SetTip(idleTip_, shown == whole ? std::wstring() : whole);
}

void CStatusPanes::ShowPrompt(const std::string& prompt) {
    SetTip(idleTip_, {});
    for (const Pane& pane : panes_)
        ShowWindow(pane.window, SW_HIDE);
    SendMessageW(bar_, SB_SIMPLE, TRUE, 0);
    RECT bar{};
    GetClientRect(bar_, &bar);
    const std::wstring whole = Widen(prompt);
    const std::wstring shown = Fitted(whole, bar.right - margins_);
    SendMessageW(bar_, SB_SETTEXTW, SB_SIMPLEID | SBT_NOBORDERS,
                 reinterpret_cast<LPARAM>(shown.c_str()));
    TOOLINFOW tool = ToolOf(bar_);
    // One prompt can follow another with no idle text between, so a tip left by a longer one is
    // taken down here.
    if (shown == whole) {
        SendMessageW(promptTip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
        SetTip(promptTip_, {});
        return;
    }
    // Above the bar, from its left edge: the pointer is on the menu, not over the bar. Its
    // height, wrapped to the bar's width, is known once it shows.
    SetTip(promptTip_, whole);
    POINT corner{0, 0};
    ClientToScreen(bar_, &corner);
    SendMessageW(promptTip_, TTM_TRACKPOSITION, 0, MAKELPARAM(corner.x, corner.y));
    // Shown first at the bar's top edge so that it can be measured, then moved up by its height:
    // with the bar at 600 and a tip 40 high, it ends at 560.
    SendMessageW(promptTip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    RECT placed{};
    GetWindowRect(promptTip_, &placed);
    SendMessageW(promptTip_, TTM_TRACKPOSITION, 0,
                 MAKELPARAM(corner.x, corner.y - (placed.bottom - placed.top)));
}

void CStatusPanes::SetLockKey(int index, bool on) {
    Pane& pane = panes_[index];
    // The frame calls this after each keyboard message, so an unchanged state returns without a
    // redraw.
    if (pane.on == on)
        return;
    pane.on = on;
    // Its part of the bar is drawn again below it, the pane above.
    RECT area{};
    GetWindowRect(pane.window, &area);
    // Two points, the rectangle's corners, go from screen to bar coordinates. The bar itself must
    // repaint there, because a pane never erases its old label.
    MapWindowPoints(nullptr, bar_, reinterpret_cast<POINT*>(&area), 2);
    RedrawWindow(bar_, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

std::string CStatusPanes::LockKeyText(int index) const {
    const Pane& pane = panes_[index];
    // Reads the pane's own style bit, which, unlike IsWindowVisible, does not depend on the frame
    // being shown yet.
    const bool shown = (GetWindowLongPtrW(pane.window, GWL_STYLE) & WS_VISIBLE) != 0;
    return pane.on && shown ? LoadResString(StringId::kLockKeyPanes[index]) : std::string();
}
