#pragma once
// Sizes for the monitor a window is on. The program is per-monitor DPI aware (its manifest), so
// it scales its own fonts and sizes and follows WM_DPICHANGED.

#include <string_view>
#include <windows.h>

inline constexpr UINT kReferenceDpi = 96;

// The DPI of the monitor `window` is on; the system DPI where the system cannot tell per window.
UINT DpiOfWindow(HWND window);

// The free area (the screen less the task bar) of the monitor nearest to `window`.
RECT WorkAreaOf(HWND window);
// ... and of the monitor `place` is most on.
RECT WorkAreaOf(const RECT& place);
// A window of `size` wanted at `topLeft`, no larger than `work` and moved onto it where it would
// reach past its edge.
RECT KeptOn(const RECT& work, POINT topLeft, SIZE size);

// `pixels` at the reference DPI, for `dpi`.
inline int ScaleForDpi(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kReferenceDpi));
}

// The user's message font (the one of message boxes) at `dpi`. The caller deletes it.
HFONT CreateMessageFont(UINT dpi);

// What sizes scale by, the way dialog units do, but without their rounding: the width of the 52
// Latin letters (52 times the average character width) and the height of a line, in pixels.
SIZE FontScaleUnits(HFONT font);

// What sizes scale by, measured in `dc` with the font chosen into it.
SIZE FontScaleUnitsIn(HDC dc);

// The width of `text` in pixels: in `dc` with its font, or in `font`.
int TextWidthIn(HDC dc, std::wstring_view text);
int TextWidth(HFONT font, std::string_view text);

// A drawing context compatible with the screen, with `font` chosen into it, for measuring; put
// back and freed when it goes.
class CMeasuringDc {
  public:
    explicit CMeasuringDc(HFONT font);
    ~CMeasuringDc();
    CMeasuringDc(const CMeasuringDc&) = delete;
    CMeasuringDc& operator=(const CMeasuringDc&) = delete;
    HDC Get() const { return dc_; }

  private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};
