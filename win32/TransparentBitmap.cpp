#include "TransparentBitmap.h"

CTransparentBitmap::~CTransparentBitmap() {
    if (bitmap_ != nullptr)
        DeleteObject(bitmap_);
}

bool CTransparentBitmap::Load(HINSTANCE module, int resourceId, int scalePercent) {
    HBITMAP loaded = LoadBitmapW(module, MAKEINTRESOURCEW(resourceId));
    if (loaded == nullptr)
        return false;
    BITMAP info{};
    GetObjectW(loaded, sizeof info, &info);
    width_ = info.bmWidth;
    height_ = info.bmHeight;
    bitmap_ = loaded;
    if (scalePercent == 100 || scalePercent <= 0)
        return true;

    const int width = MulDiv(width_, scalePercent, 100);
    const int height = MulDiv(height_, scalePercent, 100);
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ oldFrom = SelectObject(from, loaded);
    const HGDIOBJ oldTo = SelectObject(to, scaled);
    SetStretchBltMode(to, COLORONCOLOR); // nearest pixel: the transparent grey stays exact
    StretchBlt(to, 0, 0, width, height, from, 0, 0, width_, height_, SRCCOPY);
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
    DeleteObject(loaded);
    bitmap_ = scaled;
    width_ = width;
    height_ = height;
    return true;
}

void CTransparentBitmap::DrawTransparent(HDC dc, int x, int y, COLORREF transparent) const {
    if (bitmap_ == nullptr)
        return;
    const COLORREF oldBackground = SetBkColor(dc, kMaskBackground);
    const COLORREF oldText = SetTextColor(dc, kMaskForeground);

    HDC imageDc = CreateCompatibleDC(dc);
    HDC maskDc = CreateCompatibleDC(dc);
    const HGDIOBJ oldImage = SelectObject(imageDc, bitmap_);
    HBITMAP mask = CreateBitmap(width_, height_, 1, 1, nullptr);
    const HGDIOBJ oldMask = SelectObject(maskDc, mask);

    // Colour to monochrome: pixels of the background colour become 1 (white), all others 0.
    SetBkColor(imageDc, transparent);
    BitBlt(maskDc, 0, 0, width_, height_, imageDc, 0, 0, SRCCOPY);

    // XOR the picture in, clear where the mask is black, XOR again: the target keeps its own
    // pixels under the transparent colour and receives the picture everywhere else.
    BitBlt(dc, x, y, width_, height_, imageDc, 0, 0, SRCINVERT);
    BitBlt(dc, x, y, width_, height_, maskDc, 0, 0, SRCAND);
    BitBlt(dc, x, y, width_, height_, imageDc, 0, 0, SRCINVERT);

    SelectObject(imageDc, oldImage);
    SelectObject(maskDc, oldMask);
    SetBkColor(dc, oldBackground);
    SetTextColor(dc, oldText);
    DeleteObject(mask);
    DeleteDC(imageDc);
    DeleteDC(maskDc);
}
