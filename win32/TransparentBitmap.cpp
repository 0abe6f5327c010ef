#include "TransparentBitmap.h"

CTransparentBitmap::~CTransparentBitmap() {
    if (bitmap_ != nullptr)
        DeleteObject(bitmap_);
}

bool CTransparentBitmap::Load(HINSTANCE module, std::span<const int> sizes, int scalePercent) {
    if (sizes.empty())
        return false;
    int factor = 1;
    while (factor < static_cast<int>(sizes.size()) && factor * 100 < scalePercent)
        ++factor;
    // A larger size missing from the resources: the next smaller one.
    for (; factor > 1; --factor) {
        if (LoadSized(module, sizes[static_cast<std::size_t>(factor) - 1], factor, scalePercent))
            return true;
    }
    return Load(module, sizes[0], scalePercent);
}

bool CTransparentBitmap::Load(HINSTANCE module, int resourceId, int scalePercent) {
    return LoadSized(module, resourceId, 1, scalePercent <= 0 ? 100 : scalePercent);
}

// Picture `resourceId`, `factor` times the first size, brought to `scalePercent` of that.
bool CTransparentBitmap::LoadSized(HINSTANCE module, int resourceId, int factor, int scalePercent) {
    HBITMAP loaded = LoadBitmapW(module, MAKEINTRESOURCEW(resourceId));
    if (loaded == nullptr)
        return false;
    BITMAP info{};
    GetObjectW(loaded, sizeof info, &info);
    const int width = MulDiv(info.bmWidth, scalePercent, factor * 100);
    const int height = MulDiv(info.bmHeight, scalePercent, factor * 100);
    if (bitmap_ != nullptr)
        DeleteObject(bitmap_);
    bitmap_ = loaded;
    width_ = info.bmWidth;
    height_ = info.bmHeight;
    if (width == width_ && height == height_)
        return true;
    // A larger picture is reduced by averaging, not by dropping pixels: where the light grey
    // meets the picture the blend is drawn, and only the untouched grey is left out. The first
    // size, when it is all there is, is enlarged pixel by pixel, so the grey stays exact.
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ oldFrom = SelectObject(from, loaded);
    const HGDIOBJ oldTo = SelectObject(to, scaled);
    SetStretchBltMode(to, factor > 1 ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(to, 0, 0, nullptr);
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
