// The picture of the collection as a child window of its own, under Wine: made in a parent of
// the test's, drawn through WM_PRINTCLIENT into a bitmap in memory with each bar in its colour
// where the layout puts it, sized from its font at 96 and 144 DPI, and saved as a picture at
// both for a person to look at.

#include "CollectionPictureView.h"

#include "DpiScale.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A bitmap in memory, 32 bits a pixel from the top row down, with a drawing context on it.
class CPixels {
  public:
    CPixels(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader = Header();
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_),
                                   nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~CPixels() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    CPixels(const CPixels&) = delete;
    CPixels& operator=(const CPixels&) = delete;

    HDC Dc() const { return dc_; }
    COLORREF At(int x, int y) const {
        GdiFlush();
        const std::uint32_t pixel = bits_[static_cast<std::size_t>(y) * width_ + x];
        return RGB((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
    }
    COLORREF AtMiddleOf(const PictureBox& box) const {
        return At((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    }
    // As a .bmp file.
    bool Save(const std::string& path) const {
        GdiFlush();
        const BITMAPINFOHEADER header = Header();
        const auto pixels = static_cast<DWORD>(width_ * height_ * 4);
        BITMAPFILEHEADER file{};
        file.bfType = 0x4d42; // "BM"
        file.bfOffBits = sizeof file + sizeof header;
        file.bfSize = file.bfOffBits + pixels;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof file);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(bits_), pixels);
        return static_cast<bool>(out);
    }

  private:
    BITMAPINFOHEADER Header() const {
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = width_;
        header.biHeight = -height_; // from the top row down
        header.biPlanes = 1;
        header.biBitCount = 32;
        header.biCompression = BI_RGB;
        return header;
    }
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

// Two years of months with the newest ones kept and the old ones dropped, the line in the
// nineteenth, and credits from nothing to the largest bin.
CollectionPicture Sample() {
    CollectionPicture picture;
    for (std::size_t i = 0; i < kPictureMonths; ++i) {
        PictureMonth& month = picture.months[i];
        month.year = 2025 + static_cast<int>((i + 1) / 12);
        month.month = static_cast<int>((i + 1) % 12) + 1;
        (i < 18 ? month.expired : month.kept) = static_cast<std::uint32_t>(10 + (i * 7) % 23);
    }
    picture.months[18].expired = 9;
    picture.earlier = 4;
    picture.expiryLine = 18.56;
    for (std::size_t bin = 0; bin < kByteBins; ++bin) {
        picture.uploaded[bin] = static_cast<std::uint32_t>((bin * 5) % 11);
        picture.downloaded[bin] = static_cast<std::uint32_t>((bin * 3 + 2) % 13);
    }
    return picture;
}

class CollectionPictureViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 1600, 600, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
        ASSERT_TRUE(view.Create(parent_, GetModuleHandleW(nullptr), 200));
    }
    void TearDown() override {
        DestroyWindow(parent_); // the control with it
        for (HFONT font : fonts_)
            DeleteObject(font);
    }
    // The message font at `dpi`, given to the control as its parent would.
    HFONT UseFontAt(UINT dpi) {
        fonts_.push_back(CreateMessageFont(dpi));
        SendMessageW(view.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.back()), TRUE);
        return fonts_.back();
    }
    // The control `width` wide, drawn as a window asks a control to print itself.
    std::unique_ptr<CPixels> Print(int width) {
        MoveWindow(view.Handle(), 0, 0, width, view.Height(), FALSE);
        auto pixels = std::make_unique<CPixels>(width, view.Height());
        SendMessageW(view.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(pixels->Dc()),
                     PRF_CLIENT);
        return pixels;
    }

    CCollectionPictureView view;

  private:
    HWND parent_ = nullptr;
    std::vector<HFONT> fonts_;
};

TEST_F(CollectionPictureViewTest, DrawsEachBarInItsColourWhereTheLayoutPutsIt) {
    UseFontAt(96);
    view.SetPicture(Sample());
    const auto pixels = Print(1000);
    const PictureDrawing drawing = view.Drawing();
    ASSERT_EQ(drawing.width, 1000);
    using Ink = PictureInk;
    const auto colour = &CCollectionPictureView::Colour;
    EXPECT_EQ(pixels->AtMiddleOf(drawing.monthBars[3]), colour(Ink::Expired));
    EXPECT_EQ(pixels->AtMiddleOf(drawing.monthBars[20]), colour(Ink::Kept));
    // The month of the line: those dropped at the foot, those kept above them.
    const PictureBox& split = drawing.monthBars[18];
    EXPECT_EQ(pixels->At(split.left + 1, split.bottom - 1), colour(Ink::Expired));
    EXPECT_EQ(pixels->At(split.left + 1, split.top), colour(Ink::Kept));
    EXPECT_EQ(pixels->AtMiddleOf(drawing.expiryLine), colour(Ink::ExpiryLine));
    for (std::size_t bin = 0; bin < kByteBins; ++bin) {
        if (drawing.uploadedBars[bin].Height() > 0) {
            EXPECT_EQ(pixels->AtMiddleOf(drawing.uploadedBars[bin]), colour(Ink::Uploaded)) << bin;
        }
        if (drawing.downloadedBars[bin].Height() > 0) {
            EXPECT_EQ(pixels->AtMiddleOf(drawing.downloadedBars[bin]), colour(Ink::Downloaded))
                << bin;
        }
    }
    // Above a bar lower than the chart, the face of the window.
    EXPECT_EQ(pixels->At((split.left + split.right) / 2, drawing.monthsChart.top + 1),
              GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(pixels->At(drawing.creditsChart.left + 1, drawing.creditsChart.bottom),
              colour(Ink::Axis));
    // Some of the title's pixels are written in the text colour.
    const PictureBox& title = drawing.texts.front().box;
    ASSERT_EQ(drawing.texts.front().text, PictureMonthsTitle(Sample()));
    int written = 0;
    for (int x = title.left; x < title.right; ++x)
        for (int y = title.top; y < title.bottom; ++y)
            written += pixels->At(x, y) == colour(Ink::Text);
    EXPECT_GT(written, 20);

    // A new picture is drawn at the next paint: without records, no bars.
    view.SetPicture(CollectionPicture{});
    const auto empty = Print(1000);
    EXPECT_EQ(empty->AtMiddleOf(drawing.monthBars[20]), GetSysColor(COLOR_BTNFACE));
}

TEST_F(CollectionPictureViewTest, TakesItsSizeFromTheFontAt96And144Dpi) {
    view.SetPicture(Sample());
    std::filesystem::create_directories(RATIOBOOKS_SCREENSHOT_DIR);
    int heights[2] = {};
    int widths[2] = {};
    for (const UINT dpi : {96u, 144u}) {
        const HFONT font = UseFontAt(dpi);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(view.Handle(), WM_GETFONT, 0, 0)), font);
        heights[dpi == 144] = view.Height();
        widths[dpi == 144] = view.MinWidth();
        const auto pixels = Print(ScaleForDpi(900, dpi));
        EXPECT_EQ(view.Drawing().height, view.Height());
        const std::string path = std::string(RATIOBOOKS_SCREENSHOT_DIR) + "/collection-picture-" +
                                 std::to_string(dpi) + "dpi.bmp";
        EXPECT_TRUE(pixels->Save(path)) << path;
    }
    // The font is about half as large again: so is the picture, within the fonts' own rounding.
    EXPECT_GT(heights[1] * 100, heights[0] * 130);
    EXPECT_LT(heights[1] * 100, heights[0] * 170);
    EXPECT_GT(widths[1] * 100, widths[0] * 130);
}

} // namespace
