#pragma once
// The picture of the collection above the clients list, in no toolkit's terms: how many records
// were last seen in each month of the last two years, with the line before which the peers drop
// them, and how the credits are spread, the records counted by what was uploaded to and
// downloaded from them in bins of a logarithmic scale. Its layout is made here too, from the
// font's sizes, as filled boxes and texts, so each window only fills and writes them.

#include "CreditStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kPictureMonths = 24;

// Bins of bytes: the first holds 0; each other bin spans a factor of 32, so every second edge is
// a unit the list writes totals in (1 B, 1 KiB, 1 MiB, ...) and the 64-bit range takes 13 bins.
// A factor of 2 would give 64 bars too thin to read, one of 1024 lumps most credits into two.
inline constexpr unsigned kByteBinBits = 5;
inline constexpr std::size_t kByteBins = 1 + (64 + kByteBinBits - 1) / kByteBinBits;
// The bin of `bytes`.
std::size_t ByteBinOf(std::uint64_t bytes);
// The smallest value of bin `bin` (0 for the first).
std::uint64_t ByteBinLowest(std::size_t bin);
// The label under the bin: "0", then its smallest value for every second bin ("1 B", "1 KiB",
// ... "1 EiB"); empty for the others.
std::string ByteBinLabel(std::size_t bin);

struct PictureMonth {
    int year = 1970;
    int month = 1;             // 1 for January
    std::uint32_t kept = 0;    // records last seen in the month that the peers keep
    std::uint32_t expired = 0; // and those last seen before the 150-day line
};

struct CollectionPicture {
    // The 24 local months up to the one holding `now`, the oldest first.
    std::array<PictureMonth, kPictureMonths> months{};
    std::uint32_t earlier = 0; // last seen before the first month, or never
    std::uint32_t later = 0;   // last seen after the last month
    // Where the peers' expiry line falls, in months from the start of the first month
    // (15.5: half-way through the sixteenth).
    double expiryLine = 0;
    // Records by their uploaded and by their downloaded total (ByteBinOf).
    std::array<std::uint32_t, kByteBins> uploaded{};
    std::array<std::uint32_t, kByteBins> downloaded{};
};

// The picture of `store` at `now` (seconds since 1970), in the system's time zone.
CollectionPicture PictureOfCollection(const CCreditStore& store, std::int64_t now);

// "Last seen by month", with the records outside the months: "(12 earlier or never, 1 later)".
std::string PictureMonthsTitle(const CollectionPicture& picture);
// "Jan" to "Dec".
const char* ShortMonthName(int month);
inline constexpr const char* kPictureExpiryText = "150 days";
inline constexpr const char* kPictureCreditsTitle = "Clients by credit";
inline constexpr const char* kPictureUploadedText = "uploaded";
inline constexpr const char* kPictureDownloadedText = "downloaded";

// ---------------------------------------------------------------------------------------------
// The layout.

// What each box is filled with. The windows take the colours of the last two from the system;
// the others from PictureColour.
enum class PictureInk { Kept, Expired, ExpiryLine, Uploaded, Downloaded, Axis, Text };
// 0xRRGGBB.
std::uint32_t PictureColour(PictureInk ink);

struct PictureBox {
    int left = 0;
    int top = 0;
    int right = 0; // one past the last column
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const PictureBox&, const PictureBox&) = default;
};

struct PictureShape {
    PictureBox box;
    PictureInk ink;
};

enum class PictureAlign { Left, Centre, Right };
// One line of text, centred in the height of its box and placed in its width as `align` says.
struct PictureText {
    PictureBox box;
    std::string text;
    PictureAlign align = PictureAlign::Left;
};

// The font the picture is drawn in, as the window measures it.
struct PictureFont {
    int charWidth = 7;   // the average width of a character
    int lineHeight = 16; // the height of a line
    std::function<int(std::string_view)> textWidth;
};

struct PictureDrawing {
    int width = 0;
    int height = 0;
    std::vector<PictureShape> shapes; // in the order to fill them
    std::vector<PictureText> texts;
    PictureBox monthsChart; // the area the month bars grow in, from its bottom
    PictureBox creditsChart;
    PictureBox expiryLine;
    // Each month's bar (empty boxes for months without records), and each byte bin's two.
    std::array<PictureBox, kPictureMonths> monthBars{};
    std::array<PictureBox, kByteBins> uploadedBars{};
    std::array<PictureBox, kByteBins> downloadedBars{};
};

// The picture's height in the font; its width is the window's, at least PictureMinWidth.
int PictureHeight(const PictureFont& font);
int PictureMinWidth(const PictureFont& font);
PictureDrawing LayOutPicture(const CollectionPicture& picture, const PictureFont& font, int width);
