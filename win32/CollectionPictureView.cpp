/*
 * Shows a picture of the collection as a child control made of filled boxes and single lines of
 * text. The shapes come from LayOutPicture, which gets the picture, the font's measures and the
 * control's width anew for each paint, so no layout is stored that could grow stale. Setters and
 * size changes only mark the control for repainting, and WM_PAINT does the drawing through a
 * bitmap in memory. The font belongs to the caller, who must keep it alive while the control uses
 * it.
 */
#include "CollectionPictureView.h"

#include "DpiScale.h"
#include "WindowsText.h"

#include <algorithm>
#include <memory>

namespace {

// Windows keeps red in the lowest byte, so the bytes change places: 0x3366CC becomes 0x00CC6633.
COLORREF FromRgb(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

} // namespace

// If the parent has already destroyed the control, WM_NCDESTROY has set the handle to null and
// nothing is destroyed twice.
CCollectionPictureView::~CCollectionPictureView() {
    if (window_ != nullptr)
        DestroyWindow(window_);
}

// The object travels as the creation parameter, and WindowProc stores it in the window at
// WM_NCCREATE.
bool CCollectionPictureView::Create(HWND parent, HINSTANCE instance, int id) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (!GetClassInfoExW(instance, kClassName, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = nullptr; // every paint fills the whole control
        windowClass.lpszClassName = kClassName;
        if (RegisterClassExW(&windowClass) == 0)
            return false;
    }
    // Its window text is the name assistive technology reads.
    window_ = CreateWindowExW(0, kClassName, L"Picture of the collection", WS_CHILD | WS_VISIBLE, 0,
                              0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              instance, this);
    return window_ != nullptr;
}

// Before Create the picture is only kept; afterwards the repaint comes with the next WM_PAINT.
void CCollectionPictureView::SetPicture(const CollectionPicture& picture) {
    picture_ = picture;
    if (window_ != nullptr)
        InvalidateRect(window_, nullptr, FALSE);
}

// The old font is not freed here, as the control does not own it.
void CCollectionPictureView::SetFont(HFONT font) {
    font_ = font;
    if (window_ != nullptr)
        InvalidateRect(window_, nullptr, FALSE);
}

// Adding 26, half of 52, rounds to the nearest pixel: 330 gives 6 and 340 gives 7. The text
// measure holds on to the device context, so the result may be used only while that context lives
// with the same font selected.
PictureFont CCollectionPictureView::FontIn(HDC dc) const {
    // The average width as the window's other sizes take it: of the 52 letters.
    const SIZE units = FontScaleUnitsIn(dc);
    return {(units.cx + 26) / 52, static_cast<int>(units.cy),
            [dc](std::string_view text) { return TextWidthIn(dc, Widen(text)); }};
}

// Needs only the font, not the picture or the width, so the parent can ask for it before it lays
// anything out.
int CCollectionPictureView::Height() const {
    const CMeasuringDc dc(font_);
    return PictureHeight(FontIn(dc.Get()));
}

int CCollectionPictureView::MinWidth() const {
    const CMeasuringDc dc(font_);
    return PictureMinWidth(FontIn(dc.Get()));
}

// Zero while there is no window.
int CCollectionPictureView::ClientWidth() const {
    RECT client{};
    if (window_ != nullptr)
        GetClientRect(window_, &client);
    return client.right - client.left;
}

// The same layout as Paint uses, measured without drawing.
PictureDrawing CCollectionPictureView::Drawing() const {
    const CMeasuringDc dc(font_);
    return LayOutPicture(picture_, FontIn(dc.Get()), ClientWidth());
}

// Text and axis follow the user's system colours; other inks have colours of their own.
COLORREF CCollectionPictureView::Colour(PictureInk ink) {
    if (ink == PictureInk::Text)
        return GetSysColor(COLOR_BTNTEXT);
    if (ink == PictureInk::Axis)
        return GetSysColor(COLOR_BTNSHADOW);
    return FromRgb(PictureColour(ink));
}

void CCollectionPictureView::Paint(HDC dc) const {
    // Selected before the layout, because FontIn measures with the font that the context holds.
    const HGDIOBJ oldFont = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
    const PictureDrawing drawing = LayOutPicture(picture_, FontIn(dc), ClientWidth());
    // The parent's face colour behind it, as behind the dialog controls beside it.
    RECT all{0, 0, std::max(drawing.width, ClientWidth()), drawing.height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    for (const PictureShape& shape : drawing.shapes) {
        const RECT box{shape.box.left, shape.box.top, shape.box.right, shape.box.bottom};
        // A solid fill in the colour given, without a brush to make and free.
        SetBkColor(dc, Colour(shape.ink));
        // With no characters to draw, ETO_OPAQUE just fills the box with the background colour.
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
    }
    // The fills leave the last shape's colour as the background; without this each text would
    // stand on a block of it.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Colour(PictureInk::Text));
    for (const PictureText& text : drawing.texts) {
        RECT box{text.box.left, text.box.top, text.box.right, text.box.bottom};
        const UINT align = text.align == PictureAlign::Left     ? DT_LEFT
                           : text.align == PictureAlign::Centre ? DT_CENTER
                                                                : DT_RIGHT;
        const std::wstring wide = Widen(text.text);
        // Texts may run past their boxes without being cut, and an ampersand is drawn as it is.
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box,
                  align | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
    }
    // The font is taken out of the context again, so its owner can delete it later.
    if (oldFont != nullptr)
        SelectObject(dc, oldFont);
}

LRESULT CALLBACK CCollectionPictureView::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self =
        reinterpret_cast<CCollectionPictureView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        // Drawn off screen first and copied in one go, so the bars never flicker.
        HDC memory = CreateCompatibleDC(dc);
        // The size is at least 1 by 1 even for an empty control. The bitmap is made from the
        // screen's context, because a new memory context holds a monochrome one and would give no
        // colours.
        HBITMAP bitmap =
            CreateCompatibleBitmap(dc, std::max(1L, client.right), std::max(1L, client.bottom));
        if (memory != nullptr && bitmap != nullptr) {
            const HGDIOBJ old = SelectObject(memory, bitmap);
            self->Paint(memory);
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
            // A bitmap cannot be deleted while it is selected, so the old one goes back first.
            SelectObject(memory, old);
        } else {
            // Short of memory, the picture is drawn straight to the screen.
            self->Paint(dc);
        }
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        if (memory != nullptr)
            DeleteDC(memory);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        // The caller supplies the context, so there is no BeginPaint and no bitmap.
        self->Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint fills everything
    case WM_SIZE:
        InvalidateRect(window, nullptr, FALSE); // the layout follows the width
        return 0;
    case WM_SETFONT:
        self->font_ = reinterpret_cast<HFONT>(wParam);
        // The low word tells whether the sender wants a redraw at once.
        if (LOWORD(lParam) != 0)
            InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(self->font_);
    case WM_NCDESTROY:
        // With the pointer gone, later messages get the default handling and cannot reach the
        // object.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
