#include "CollectionPicture.h"

#include "PeerAwareness.h"
#include "UtcTime.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

std::size_t ByteBinOf(std::uint64_t bytes) {
    if (bytes == 0)
        return 0;
    return (static_cast<std::size_t>(std::bit_width(bytes)) - 1) / kByteBinBits + 1;
}

std::uint64_t ByteBinLowest(std::size_t bin) {
    return bin == 0 ? 0 : std::uint64_t{1} << ((bin - 1) * kByteBinBits);
}

std::string ByteBinLabel(std::size_t bin) {
    static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bin == 0)
        return "0";
    if ((bin - 1) % 2 != 0 || (bin - 1) / 2 >= std::size(kUnits))
        return {};
    return std::string("1 ") + kUnits[(bin - 1) / 2];
}

CollectionPicture PictureOfCollection(const CCreditStore& store, std::int64_t now) {
    CollectionPicture picture;
    // The first second of each month and of the one after the last: a record falls in the
    // month whose start is the last at or before its time.
    std::array<std::int64_t, kPictureMonths + 1> starts{};
    for (std::size_t i = 0; i <= kPictureMonths; ++i) {
        const LocalMonth month =
            LocalMonthOf(now, static_cast<int>(i) - static_cast<int>(kPictureMonths - 1));
        starts[i] = month.start;
        if (i < kPictureMonths) {
            picture.months[i].year = month.year;
            picture.months[i].month = month.month;
        }
    }
    const std::int64_t line = PeerExpiryLine(now);
    const auto lineMonth =
        std::upper_bound(starts.begin(), starts.end(), line) - starts.begin() - 1;
    if (lineMonth < 0)
        picture.expiryLine = 0;
    else if (lineMonth >= static_cast<std::ptrdiff_t>(kPictureMonths))
        picture.expiryLine = kPictureMonths;
    else {
        const auto m = static_cast<std::size_t>(lineMonth);
        picture.expiryLine =
            static_cast<double>(m) +
            static_cast<double>(line - starts[m]) / static_cast<double>(starts[m + 1] - starts[m]);
    }

    store.ForEachRecordUnordered([&](const CreditRecord& record) {
        ++picture.uploaded[ByteBinOf(UploadedTotal(record))];
        ++picture.downloaded[ByteBinOf(DownloadedTotal(record))];
        const std::int64_t seen = record.lastSeen;
        // 0 is never, not the first second of 1970, which the months may reach back to.
        if (seen == 0 || seen < starts.front()) {
            ++picture.earlier;
            return;
        }
        if (seen >= starts.back()) {
            ++picture.later;
            return;
        }
        // Counted rather than searched: the compares do not branch, which the random order of
        // the records' times would make mispredict.
        std::size_t month = 0;
        for (std::size_t i = 1; i < kPictureMonths; ++i)
            month += seen >= starts[i] ? 1 : 0;
        ++(ExpiredAt(record, now) ? picture.months[month].expired : picture.months[month].kept);
    });
    return picture;
}

std::string PictureMonthsTitle(const CollectionPicture& picture) {
    std::string title = "Last seen by month";
    std::string outside;
    if (picture.earlier != 0)
        outside = std::to_string(picture.earlier) + " earlier or never";
    if (picture.later != 0)
        outside += (outside.empty() ? "" : ", ") + std::to_string(picture.later) + " later";
    return outside.empty() ? title : title + " (" + outside + ")";
}

const char* ShortMonthName(int month) {
    static constexpr const char* kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

std::uint32_t PictureColour(PictureInk ink) {
    switch (ink) {
    case PictureInk::Kept:
        return 0x3b7dd8;
    case PictureInk::Expired:
        return 0xa8a8a8;
    case PictureInk::ExpiryLine:
        return 0xd02828;
    case PictureInk::Uploaded:
        return 0x2e9d5b;
    case PictureInk::Downloaded:
        return 0xe08a1e;
    case PictureInk::Axis:
        return 0x808080;
    case PictureInk::Text:
        return 0x000000;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Sizes in the font's units: the average character width (cw) and the line height (lh).
constexpr int kChartLines = 4;      // the height the bars grow in
// The narrowest month bar with its gap, in half characters: a quarter's label ("Jan") takes
// three months.
constexpr int kMonthPitchHalfChars = 3;
constexpr int kBytePitchChars = 3; // the narrowest pair of byte bars with its gap
constexpr int kChartGapChars = 3;  // between the two charts
constexpr int kGutterChars = 8;    // room for the largest count, left of a chart
// The two charts share the width in these proportions, in half characters.
constexpr int kMonthsWeight = static_cast<int>(kPictureMonths) * kMonthPitchHalfChars;
constexpr int kCreditsWeight = static_cast<int>(kByteBins) * kBytePitchChars * 2;

int Round(double value) {
    return static_cast<int>(std::lround(value));
}

struct Metrics {
    int cw;
    int lh;
    int axis; // the thickness of the base line
    explicit Metrics(const PictureFont& font)
        : cw(std::max(1, font.charWidth)), lh(std::max(1, font.lineHeight)),
          axis(std::max(1, lh / 12)) {}
    int TitleTop() const { return lh / 2; }
    // Below the titles and the line's label, which stands a little above the chart.
    int ChartTop() const { return TitleTop() + 2 * lh + lh / 4; }
    int ChartBottom() const { return ChartTop() + kChartLines * lh; }
    int LabelsTop() const { return ChartBottom() + axis; }
    int Height() const { return LabelsTop() + 2 * lh + lh / 2; }
};

// The height of a bar of `count` where `most` fills the chart; at least one pixel when not 0.
int BarHeight(std::uint32_t count, std::uint32_t most, int chart) {
    if (count == 0 || most == 0)
        return 0;
    return std::max(1, Round(static_cast<double>(count) * chart / most));
}

// The bar of slot `slot` of `pitch` pixels from `left`, with a gap to the next.
std::pair<int, int> Slot(int left, double pitch, std::size_t slot) {
    const int x0 = left + Round(pitch * static_cast<double>(slot));
    const int x1 = left + Round(pitch * static_cast<double>(slot + 1));
    const int gap = std::max(1, (x1 - x0) / 5);
    return {x0 + gap / 2, x1 - (gap - gap / 2)};
}

} // namespace

int PictureHeight(const PictureFont& font) {
    return Metrics(font).Height();
}

int PictureMinWidth(const PictureFont& font) {
    const Metrics m(font);
    return m.cw * (2 + kChartGapChars + 2 * kGutterChars) +
           (m.cw * (kMonthsWeight + kCreditsWeight) + 1) / 2;
}

PictureDrawing LayOutPicture(const CollectionPicture& picture, const PictureFont& font, int width) {
    const Metrics m(font);
    const auto textWidth = [&font](std::string_view text) {
        return font.textWidth ? font.textWidth(text) : static_cast<int>(text.size()) * 7;
    };
    PictureDrawing d;
    d.width = std::max(width, PictureMinWidth(font));
    d.height = m.Height();
    const int inner = d.width - 2 * m.cw;
    const int monthsWidth =
        (inner - kChartGapChars * m.cw) * kMonthsWeight / (kMonthsWeight + kCreditsWeight);
    const int monthsLeft = m.cw;
    const int creditsLeft = monthsLeft + monthsWidth + kChartGapChars * m.cw;
    const int creditsRight = d.width - m.cw;
    const PictureBox titleRow{0, m.TitleTop(), d.width, m.TitleTop() + m.lh};
    // A text wider than its box (a title with large counts, a narrow window) ends in "..." where
    // the box ends, so that it never runs into its neighbour.
    const auto text = [&d, &textWidth](PictureBox box, std::string value, PictureAlign align) {
        if (textWidth(value) > box.Width()) {
            while (!value.empty() && textWidth(value + "...") > box.Width())
                value.pop_back();
            value += "...";
        }
        d.texts.push_back({box, std::move(value), align});
    };
    const auto fill = [&d](PictureBox box, PictureInk ink) {
        if (box.Width() > 0 && box.Height() > 0)
            d.shapes.push_back({box, ink});
    };
    // The largest count at the top of a chart's scale, in the gutter left of it; the chart takes
    // the rest of its area.
    const auto chartIn = [&](int left, int right, std::uint32_t most) {
        const std::string label = most == 0 ? std::string() : std::to_string(most);
        const int gutter = label.empty() ? 0 : textWidth(label) + m.cw / 2;
        const PictureBox chart{left + gutter, m.ChartTop(), right, m.ChartBottom()};
        if (!label.empty())
            text({left, chart.top - m.lh / 2, chart.left - m.cw / 2, chart.top + m.lh / 2}, label,
                 PictureAlign::Right);
        return chart;
    };

    // Last seen by month: the records the peers drop at the foot of each bar, those they keep
    // above them.
    std::uint32_t mostInMonth = 0;
    for (const PictureMonth& month : picture.months)
        mostInMonth = std::max(mostInMonth, month.kept + month.expired);
    text({monthsLeft, titleRow.top, monthsLeft + monthsWidth, titleRow.bottom},
         PictureMonthsTitle(picture), PictureAlign::Left);
    d.monthsChart = chartIn(monthsLeft, monthsLeft + monthsWidth, mostInMonth);
    const PictureBox& months = d.monthsChart;
    const double monthPitch = static_cast<double>(months.Width()) / kPictureMonths;
    for (std::size_t i = 0; i < kPictureMonths; ++i) {
        const PictureMonth& month = picture.months[i];
        const auto [left, right] = Slot(months.left, monthPitch, i);
        const int total = BarHeight(month.kept + month.expired, mostInMonth, months.Height());
        int expired = std::min(total, BarHeight(month.expired, mostInMonth, months.Height()));
        if (month.kept != 0 && expired == total && total > 1)
            --expired; // both kinds stay in sight
        d.monthBars[i] = {left, months.bottom - total, right, months.bottom};
        fill({left, months.bottom - expired, right, months.bottom}, PictureInk::Expired);
        fill({left, months.bottom - total, right, months.bottom - expired}, PictureInk::Kept);
        // Each quarter's month, and the year at its January and under the first month when the
        // next January leaves room for it.
        const PictureBox labels{left, m.LabelsTop(), left + Round(3 * monthPitch),
                                m.LabelsTop() + m.lh};
        if ((month.month - 1) % 3 == 0)
            text(labels, ShortMonthName(month.month), PictureAlign::Left);
        if (month.month == 1 || (i == 0 && month.month <= 11))
            text({left, labels.bottom, left + 4 * m.cw + m.cw, labels.bottom + m.lh},
                 std::to_string(month.year), PictureAlign::Left);
    }
    fill({months.left, months.bottom, months.right, months.bottom + m.axis}, PictureInk::Axis);
    const int lineX = months.left + Round(picture.expiryLine * monthPitch);
    const int lineWidth = std::max(1, m.cw / 4);
    d.expiryLine = {lineX - lineWidth / 2, months.top - m.lh / 4, lineX - lineWidth / 2 + lineWidth,
                    months.bottom};
    fill(d.expiryLine, PictureInk::ExpiryLine);
    {
        const int half = textWidth(kPictureExpiryText) / 2 + m.cw / 2;
        const int left =
            std::max(monthsLeft, std::min(lineX - half, monthsLeft + monthsWidth - 2 * half));
        text({left, months.top - m.lh - m.lh / 4, left + 2 * half, months.top - m.lh / 4},
             kPictureExpiryText, PictureAlign::Centre);
    }

    // The credits: each bin's records by uploaded, then by downloaded.
    std::uint32_t mostInBin = 0;
    for (std::size_t bin = 0; bin < kByteBins; ++bin)
        mostInBin = std::max({mostInBin, picture.uploaded[bin], picture.downloaded[bin]});
    text({creditsLeft, titleRow.top, creditsRight, titleRow.bottom}, kPictureCreditsTitle,
         PictureAlign::Left);
    {
        // The legend, right-aligned on the title's line: a swatch before each name.
        const int swatch = std::max(2, m.lh / 2);
        const int uploadedWidth = textWidth(kPictureUploadedText) + m.cw / 2;
        const int downloadedWidth = textWidth(kPictureDownloadedText) + m.cw / 2;
        int x = creditsRight - downloadedWidth;
        const int swatchTop = titleRow.top + (m.lh - swatch) / 2;
        text({x, titleRow.top, x + downloadedWidth, titleRow.bottom}, kPictureDownloadedText,
             PictureAlign::Left);
        x -= swatch + m.cw / 2;
        fill({x, swatchTop, x + swatch, swatchTop + swatch}, PictureInk::Downloaded);
        x -= m.cw + uploadedWidth;
        text({x, titleRow.top, x + uploadedWidth, titleRow.bottom}, kPictureUploadedText,
             PictureAlign::Left);
        x -= swatch + m.cw / 2;
        fill({x, swatchTop, x + swatch, swatchTop + swatch}, PictureInk::Uploaded);
    }
    // The last bin's label starts at its left edge and may reach past its bar.
    const int lastLabelOverhang =
        std::max(0, textWidth(ByteBinLabel(kByteBins - 1)) - kBytePitchChars * m.cw);
    d.creditsChart = chartIn(creditsLeft, creditsRight - lastLabelOverhang, mostInBin);
    const PictureBox& credits = d.creditsChart;
    const double binPitch = static_cast<double>(credits.Width()) / kByteBins;
    for (std::size_t bin = 0; bin < kByteBins; ++bin) {
        const auto [left, right] = Slot(credits.left, binPitch, bin);
        const int middle = left + (right - left) / 2;
        d.uploadedBars[bin] = {
            left, credits.bottom - BarHeight(picture.uploaded[bin], mostInBin, credits.Height()),
            middle, credits.bottom};
        d.downloadedBars[bin] = {
            middle,
            credits.bottom - BarHeight(picture.downloaded[bin], mostInBin, credits.Height()), right,
            credits.bottom};
        fill(d.uploadedBars[bin], PictureInk::Uploaded);
        fill(d.downloadedBars[bin], PictureInk::Downloaded);
        // A bin's label names its smallest value, at its left edge.
        const std::string label = ByteBinLabel(bin);
        const int edge = credits.left + Round(binPitch * static_cast<double>(bin));
        if (!label.empty())
            text({edge, m.LabelsTop(), std::min(d.width, edge + Round(2 * binPitch)),
                  m.LabelsTop() + m.lh},
                 label, PictureAlign::Left);
    }
    fill({credits.left, credits.bottom, credits.right, credits.bottom + m.axis}, PictureInk::Axis);
    return d;
}
