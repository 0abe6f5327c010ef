#pragma once
// Sizes for the monitor a window is on. The program is per-monitor DPI aware (its manifest), so
// it scales its own fonts and sizes and follows WM_DPICHANGED.

#include <windows.h>

inline constexpr UINT kReferenceDpi = 96;

// The DPI of the monitor `window` is on; the system DPI where the system cannot tell per window.
UINT DpiOfWindow(HWND window);

// `pixels` at the reference DPI, for `dpi`.
inline int ScaleForDpi(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kReferenceDpi));
}

// The user's message font (the one of message boxes) at `dpi`. The caller deletes it.
HFONT CreateMessageFont(UINT dpi);

// What sizes scale by, the way dialog units do, but without their rounding: the width of the 52
// Latin letters (52 times the average character width) and the height of a line, in pixels.
SIZE FontScaleUnits(HFONT font);
