/*
 * Measures monitors, fonts and text so that windows can be sized for the DPI they are on. Each DPI
 * or work-area query asks the most specific source first and falls back to a system-wide value, so
 * callers get a usable answer on older systems too. The overloads that take a font borrow a
 * CMeasuringDc for one call and pass its context to the variants that take a device context.
 */
#include "DpiScale.h"

#include "WindowsText.h"

#include <algorithm>

namespace {

// Windows 10 calls, looked up at run time so the program still starts on older systems.
template <typename Function> Function UserCall(const char* name) {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    return user == nullptr
               ? nullptr
               : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user, name)));
}

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kReferenceDpi;
}

RECT WorkAreaOfMonitor(HMONITOR handle) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(handle, &monitor))
        return monitor.rcWork;
    // Without monitor details this falls back to the primary monitor's work area; if that fails
    // too, the rectangle stays empty.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

} // namespace

UINT DpiOfWindow(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up once, on the first call; a null result is kept as well, so older systems go
    // straight to SystemDpi.
    static const auto getDpiForWindow = UserCall<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0)
            return dpi;
    }
    return SystemDpi();
}

HFONT CreateMessageFont(UINT dpi) {
    using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = UserCall<ForDpiFn>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        return CreateFontIndirectW(&metrics.lfMessageFont);
    }
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // The metrics are for the system DPI; bring the height to the window's.
        metrics.lfMessageFont.lfHeight = MulDiv(
            metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
        return CreateFontIndirectW(&metrics.lfMessageFont);
    }
    // A stock object, which the caller may pass to DeleteObject like the other results without
    // harm.
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

RECT WorkAreaOf(HWND window) {
    return WorkAreaOfMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

RECT WorkAreaOf(const RECT& place) {
    return WorkAreaOfMonitor(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST));
}

// The size is cut first, so the far-edge limit cannot fall before the near edge. With a work area
// from 0 to 1920, a width of 400 wanted at 1800 starts at 1520.
RECT KeptOn(const RECT& work, POINT topLeft, SIZE size) {
    const LONG width = std::min(size.cx, work.right - work.left);
    const LONG height = std::min(size.cy, work.bottom - work.top);
    const LONG left = std::max(work.left, std::min(topLeft.x, work.right - width));
    const LONG top = std::max(work.top, std::min(topLeft.y, work.bottom - height));
    return {left, top, left + width, top + height};
}

SIZE FontScaleUnitsIn(HDC dc) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE letters{};
    GetTextExtentPoint32W(dc, kLetters, 52, &letters);
    return {letters.cx, metrics.tmHeight};
}

SIZE FontScaleUnits(HFONT font) {
    const CMeasuringDc dc(font);
    return FontScaleUnitsIn(dc.Get());
}

int TextWidthIn(HDC dc, std::wstring_view text) {
    SIZE extent{};
    // The length is passed explicitly, so the view needs no terminating zero.
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent);
    return extent.cx;
}

int TextWidth(HFONT font, std::string_view text) {
    const CMeasuringDc dc(font);
    return TextWidthIn(dc.Get(), Widen(text));
}

CMeasuringDc::CMeasuringDc(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ != nullptr && font != nullptr)
        old_ = SelectObject(dc_, font);
}

CMeasuringDc::~CMeasuringDc() {
    // The earlier font goes back first, because a font still selected into a context cannot be
    // deleted by its owner.
    if (old_ != nullptr)
        SelectObject(dc_, old_);
    if (dc_ != nullptr)
        DeleteDC(dc_);
}
