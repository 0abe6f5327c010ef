#pragma once
// A bitmap drawn with one colour left out, so what lies below shows through: the menu-bar logo.

#include <span>
#include <windows.h>

class CTransparentBitmap {
  public:
    CTransparentBitmap() = default;
    ~CTransparentBitmap();
    CTransparentBitmap(const CTransparentBitmap&) = delete;
    CTransparentBitmap& operator=(const CTransparentBitmap&) = delete;

    // Loads a bitmap resource; at `scalePercent` other than 100 the picture is enlarged (or
    // shrunk) first, pixel by pixel, so its light grey stays exact.
    bool Load(HINSTANCE module, int resourceId, int scalePercent = 100);
    // The same for a picture that comes in several sizes, `sizes[n]` being n + 1 times as large
    // as the first: the smallest that is not smaller than needed is drawn, pixel for pixel at its
    // own scale, else smoothly reduced, so strokes never go in uneven steps.
    bool Load(HINSTANCE module, std::span<const int> sizes, int scalePercent);
    bool IsNull() const { return bitmap_ == nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    HBITMAP Handle() const { return bitmap_; }

    // Draws the whole picture with its top-left corner at (x, y), leaving `dc` unchanged wherever
    // the picture has the colour `transparent`.
    void DrawTransparent(HDC dc, int x, int y, COLORREF transparent) const;

  private:
    bool LoadSized(HINSTANCE module, int resourceId, int factor, int scalePercent);

    // How the one-bit mask is expanded to colour when it is combined with the target.
    static constexpr COLORREF kMaskForeground = RGB(0, 0, 0);
    static constexpr COLORREF kMaskBackground = RGB(255, 255, 255);

    HBITMAP bitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};
