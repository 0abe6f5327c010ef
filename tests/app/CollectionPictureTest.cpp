// The picture of the collection: the months records were last seen in (their edges in local
// time, the change of year, the peers' 150-day line), the logarithmic bins of the credits (zero
// and the largest totals), its texts, and its layout in the font's sizes.

#include "CollectionPicture.h"

#include "CaseName.h"
#include "PeerAwareness.h"
#include "TestRecords.h"
#include "TimeZone.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// Fills small credit stores from record specs, asks for their picture, and compares months, bins,
// texts and boxes with values worked out by hand. PictureOf carries the specs through a
// CCreditStore to PictureOfCollection. The layout tests pass such a picture on to LayOutPicture,
// with a font of fixed character width, so that text widths can be computed here as well. Months
// depend on local time, so the tests that look at them hold a TimeZone while the picture is made.
// The clock is a parameter too, which keeps the results the same on whatever day the tests run.
constexpr std::int64_t kNow = 1'800'000'000; // 2027-01-15T08:00:00Z
constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

CollectionPicture PictureOf(const std::vector<RecordSpec>& specs, std::int64_t now = kNow) {
    // Declared before the store that is built on it, so it is also destroyed after it.
    CAppState app;
    CCreditStore store{app};
    std::uint32_t n = 0;
    for (RecordSpec spec : specs) {
        // The loop variable is a copy, so the caller's specs stay as they were. A hash from a
        // running number keeps specs with equal credits apart as records of their own; with a
        // shared hash they would be merged and the counts would fall short.
        spec.hash = HashFor(++n);
        bool changed = false;
        store.AddOrMerge(MakeRecord(spec), changed);
    }
    return PictureOfCollection(store, now);
}

// ---------------------------------------------------------------------------------------------

struct ByteBinCase {
    // Goes into the test's name through CaseName, so it must be unique in its table and hold
    // letters, digits or underscores.
    const char* name;
    std::uint64_t bytes;
    std::size_t bin;
};

class ByteBinTest : public ::testing::TestWithParam<ByteBinCase> {};

TEST_P(ByteBinTest, PutsTheTotalInItsBin) {
    EXPECT_EQ(ByteBinOf(GetParam().bytes), GetParam().bin);
}

// Both sides of the bin edges. Zero has bin 0 to itself, and from 1 byte up each bin spans a
// factor of 32: 1024 is 2 to the 10th, and 10 / 5 + 1 gives bin 3. The last bin starts at 2 to the
// 60th and runs to the largest 64-bit value, a factor of 16.
const ByteBinCase kByteBinCases[] = {
    {"Zero", 0, 0},
    {"OneByte", 1, 1},
    {"JustBelow32", 31, 1},
    {"ThirtyTwo", 32, 2},
    {"JustBelowAKiB", 1023, 2},
    {"OneKiB", 1024, 3},
    {"OneGiB", std::uint64_t{1} << 30, 7},
    {"JustBelowAnEiB", (std::uint64_t{1} << 60) - 1, 12},
    {"OneEiB", std::uint64_t{1} << 60, 13},
    {"TheLargestTotal", kMost, 13},
};

INSTANTIATE_TEST_SUITE_P(Bins, ByteBinTest, ::testing::ValuesIn(kByteBinCases), CaseName());

TEST(ByteBins, EachStartsAtItsLowestValueAndEverySecondIsLabelledInTheListsUnits) {
    // Must hold before the labels are read: with more bins than labels the array would end in null
    // pointers. 14 is one bin for zero and 13 for the powers of 32.
    ASSERT_EQ(kByteBins, 14u);
    // Two bins make a factor of 1024, so the odd bins start at a whole unit and have a label,
    // while the even ones above zero stay blank.
    const char* labels[kByteBins] = {"0",     "1 B", "",      "1 KiB", "",      "1 MiB", "",
                                     "1 GiB", "",    "1 TiB", "",      "1 PiB", "",      "1 EiB"};
    for (std::size_t bin = 0; bin < kByteBins; ++bin) {
        // ByteBinLowest and ByteBinOf must agree at each edge: the lowest value falls in its own
        // bin, and one byte less in the bin before.
        EXPECT_EQ(ByteBinOf(ByteBinLowest(bin)), bin) << bin;
        // Bin 0 has no value below it; an unsigned 0 - 1 would wrap round to the largest total.
        if (bin > 0) {
            EXPECT_EQ(ByteBinOf(ByteBinLowest(bin) - 1), bin - 1) << bin;
        }
        EXPECT_EQ(ByteBinLabel(bin), labels[bin]) << bin;
    }
}

TEST(PictureCredits, CountsEachRecordOnceByUploadedAndOnceByDownloaded) {
    // All three were last seen in 1970, long before the first month shown, so this also pins that
    // credits are counted whatever the month.
    const CollectionPicture picture = PictureOf({
        {.uploaded = 0, .downloaded = kMost, .lastSeen = 1},
        {.uploaded = 0, .downloaded = 0, .lastSeen = 1},
        {.uploaded = 5000, .downloaded = 1, .lastSeen = 1},
    });
    // The braces zero the bins not set below. The whole arrays are compared, so a record counted
    // in a second bin fails the test too.
    std::array<std::uint32_t, kByteBins> uploaded{};
    std::array<std::uint32_t, kByteBins> downloaded{};
    uploaded[0] = 2;
    uploaded[3] = 1; // 5000 bytes: from 1 KiB up
    downloaded[13] = 1;
    downloaded[0] = 1;
    downloaded[1] = 1;
    EXPECT_EQ(picture.uploaded, uploaded);
    EXPECT_EQ(picture.downloaded, downloaded);
}

// ---------------------------------------------------------------------------------------------

struct MonthCase {
    const char* name;
    // A POSIX time zone, whose sign runs against the usual one: EET-2 is two hours ahead of UTC
    // and EST5 five hours behind.
    const char* zone;
    // Seconds since 1970, where 0 means never seen.
    std::uint32_t lastSeen;
    int month; // in picture.months; -1 earlier, 24 later
    // The cases of a clock in 1970 set this to 30 * 86400, which is 1970-01-31T00:00:00Z.
    std::int64_t now = kNow;
};

class PictureMonthTest : public ::testing::TestWithParam<MonthCase> {};

TEST_P(PictureMonthTest, CountsTheRecordInTheLocalMonthItWasLastSeenIn) {
    // Has to be in force before the picture is made, since the month edges are worked out in local
    // time during that call.
    const TimeZone zone(GetParam().zone);
    const CollectionPicture picture =
        PictureOf({{.uploaded = 1, .lastSeen = GetParam().lastSeen}}, GetParam().now);
    EXPECT_EQ(picture.earlier, GetParam().month < 0 ? 1u : 0u);
    EXPECT_EQ(picture.later, GetParam().month == 24 ? 1u : 0u);
    for (int i = 0; i < static_cast<int>(kPictureMonths); ++i) {
        const PictureMonth& month = picture.months[static_cast<std::size_t>(i)];
        // Kept and expired are added because the side of the expiry line does not matter here. For
        // -1 and 24 no index matches, so all the months must be empty.
        EXPECT_EQ(month.kept + month.expired, i == GetParam().month ? 1u : 0u) << i;
    }
}

// With kNow the months run from February 2025, index 0, to January 2027, index 23. The same
// second, 1'798'761'600, is in January under UTC0 but at 19:00 on 31 December under EST5, hence 23
// and 22. A record later than now still counts in this month until the month ends.
const MonthCase kMonthCases[] = {
    {"FirstSecondOfThisMonth", "UTC0", 1'798'761'600, 23},    // 2027-01-01T00:00:00Z
    {"LastSecondOfLastYear", "UTC0", 1'798'761'599, 22},      // 2026-12-31T23:59:59Z
    {"LaterThisMonth", "UTC0", 1'801'439'999, 23},            // 2027-01-31T23:59:59Z
    {"NextMonth", "UTC0", 1'801'440'000, 24},                 // 2027-02-01T00:00:00Z
    {"FirstSecondOfTheFirstMonth", "UTC0", 1'738'368'000, 0}, // 2025-02-01T00:00:00Z
    {"JustBeforeTheFirstMonth", "UTC0", 1'738'367'999, -1},
    {"Never", "UTC0", 0, -1},
    // The months of a clock in 1970 reach back before the first second, which still means never.
    {"NeverWhenTheMonthsReachBackPast1970", "UTC0", 0, -1, 30 * 86400},
    {"TheFirstDaysOf1970", "UTC0", 1, 23, 30 * 86400},
    // 2026-12-31T23:00:00Z is already January two hours east of Greenwich.
    {"NewYearEastOfGreenwich", "EET-2", 1'798'758'000, 23},
    {"LastHourOfTheYearEastOfGreenwich", "EET-2", 1'798'754'399, 22},
    {"NewYearWestOfGreenwich", "EST5", 1'798'779'600, 23}, // 2027-01-01T05:00:00Z
    {"StillDecemberWestOfGreenwich", "EST5", 1'798'761'600, 22},
};

INSTANTIATE_TEST_SUITE_P(Months, PictureMonthTest, ::testing::ValuesIn(kMonthCases), CaseName());

TEST(PictureMonths, RunFromTwoYearsAgoToThisMonthAcrossTheChangeOfYear) {
    const TimeZone utc;
    // The months come from the clock alone, so an empty collection has them too.
    const CollectionPicture picture = PictureOf({});
    EXPECT_EQ(picture.months.front().year, 2025);
    EXPECT_EQ(picture.months.front().month, 2);
    // Index 22 and the last one lie on the two sides of New Year, where the month goes from 12
    // back to 1 and the year goes up.
    EXPECT_EQ(picture.months[22].year, 2026);
    EXPECT_EQ(picture.months[22].month, 12);
    EXPECT_EQ(picture.months.back().year, 2027);
    EXPECT_EQ(picture.months.back().month, 1);
}

TEST(PictureMonths, TheLineFallsAtThePeersExpiryAndSplitsItsMonth) {
    const TimeZone utc;
    const std::uint32_t line = PeerExpiryLine(kNow); // 2026-08-18T08:00:00Z
    // 150 days are 12'960'000 seconds, and 1'800'000'000 less that is 1'787'040'000. The counts
    // below rest on this value.
    ASSERT_EQ(line, 1'787'040'000u);
    // The second of the line itself counts as kept. So line and line + 1 are kept, while line - 1
    // and the first of August are expired: two on each side within one month.
    const CollectionPicture picture = PictureOf({
        {.uploaded = 1, .lastSeen = line - 1},
        {.uploaded = 1, .lastSeen = line},
        {.uploaded = 1, .lastSeen = line + 1},
        {.uploaded = 1, .lastSeen = 1'785'542'400}, // 2026-08-01T00:00:00Z
    });
    // August 2026 is the nineteenth month; the line is 17 days and 8 hours into its 31.
    const PictureMonth& august = picture.months[18];
    ASSERT_EQ(august.month, 8);
    EXPECT_EQ(august.expired, 2u);
    EXPECT_EQ(august.kept, 2u);
    // The line's place is measured in months from the left edge of the first: the index 18 plus
    // the part of August gone by, 17.33 / 31, gives about 18.56.
    EXPECT_DOUBLE_EQ(picture.expiryLine, 18 + (17 * 86400.0 + 8 * 3600.0) / (31 * 86400.0));
    for (std::size_t i = 0; i < kPictureMonths; ++i) {
        if (i != 18) {
            EXPECT_EQ(picture.months[i].kept + picture.months[i].expired, 0u) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------

struct PictureTextCase {
    const char* name;
    // Already made when the table is built, so the test body just compares, for titles from a
    // function and for constants alike.
    std::string text;
    std::string expected;
};

class PictureTextTest : public ::testing::TestWithParam<PictureTextCase> {};

TEST_P(PictureTextTest, ReadsAsWritten) {
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

// Sets the two counts that the title cases vary, without needing a store.
CollectionPicture Outside(std::uint32_t earlier, std::uint32_t later) {
    CollectionPicture picture;
    picture.earlier = earlier;
    picture.later = later;
    return picture;
}

// A count of zero is left out of the title, and the brackets go with it when both are zero.
const PictureTextCase kPictureTextCases[] = {
    {"AllInTheMonths", PictureMonthsTitle(Outside(0, 0)), "Last seen by month"},
    {"SomeEarlier", PictureMonthsTitle(Outside(12, 0)), "Last seen by month (12 earlier or never)"},
    {"SomeLater", PictureMonthsTitle(Outside(0, 1)), "Last seen by month (1 later)"},
    {"Both", PictureMonthsTitle(Outside(2, 3)), "Last seen by month (2 earlier or never, 3 later)"},
    {"January", ShortMonthName(1), "Jan"},
    {"December", ShortMonthName(12), "Dec"},
    {"ExpiryLine", kPictureExpiryText, "150 days"},
    {"CreditsTitle", kPictureCreditsTitle, "Clients by credit"},
    {"Uploaded", kPictureUploadedText, "uploaded"},
    {"Downloaded", kPictureDownloadedText, "downloaded"},
};

INSTANTIATE_TEST_SUITE_P(Texts, PictureTextTest, ::testing::ValuesIn(kPictureTextCases),
                         CaseName());

// ---------------------------------------------------------------------------------------------

// A font whose every character is `charWidth` wide.
PictureFont FixedFont(int charWidth, int lineHeight) {
    // The lambda copies charWidth, so the font stays usable after this function returns. It counts
    // bytes: at a width of 7, "2027" measures 28.
    return {charWidth, lineHeight, [charWidth](std::string_view text) {
                return charWidth * static_cast<int>(text.size());
            }};
}

// Right and bottom are exclusive edges, so they may equal the drawing's size. An empty box passes,
// but one whose edges are swapped fails.
bool Inside(const PictureBox& box, const PictureDrawing& d) {
    return box.left >= 0 && box.top >= 0 && box.right <= d.width && box.bottom <= d.height &&
           box.left <= box.right && box.top <= box.bottom;
}

// Where the text's own pixels fall in its box.
std::pair<int, int> InkOf(const PictureText& t, const PictureFont& font) {
    const int width = font.textWidth(t.text);
    switch (t.align) {
    case PictureAlign::Left:
        return {t.box.left, t.box.left + width};
    case PictureAlign::Centre:
        // A text 28 wide in a box from 0 to 100 covers 36 to 64. One wider than its box sticks out
        // on both sides, which is why the layout test checks the ink as well as the box.
        return {t.box.left + (t.box.Width() - width) / 2, t.box.left + (t.box.Width() + width) / 2};
    case PictureAlign::Right:
        return {t.box.right - width, t.box.right};
    }
    return {};
}

CollectionPicture Sample() {
    const TimeZone utc;
    std::vector<RecordSpec> specs;
    // 234 records, from today back to day 699, which is in February 2025, the first month shown.
    // One every third day gives each month a bar. Uploads run through the powers of two up to 2 to
    // the 39th, and downloads reach 699'000 bytes at most.
    for (std::uint32_t day = 0; day < 700; day += 3)
        specs.push_back({.uploaded = std::uint64_t{1} << (day % 40),
                         .downloaded = day * 1000,
                         .lastSeen = static_cast<std::uint32_t>(kNow - std::int64_t{day} * 86400)});
    // Never seen, so it adds to no month, but it puts one record in the last uploaded bin, which
    // the bars test looks for.
    specs.push_back({.uploaded = kMost, .lastSeen = 0});
    CollectionPicture picture = PictureOf(specs);
    // Counts as large as a collection's, which make the months' title longer than its chart.
    picture.earlier = 4000000;
    picture.later = 4000000;
    return picture;
}

class PictureLayoutTest : public ::testing::TestWithParam<int> {};

TEST_P(PictureLayoutTest, EverythingLiesInsideAndNoTwoTextsOfALineMeet) {
    const CollectionPicture picture = Sample();
    const PictureFont font = FixedFont(7, 16);
    const PictureDrawing d = LayOutPicture(picture, font, GetParam());
    // A width below the minimum is raised to it, so asking for 0 gives the narrowest drawing.
    EXPECT_EQ(d.width, std::max(GetParam(), PictureMinWidth(font)));
    EXPECT_EQ(d.height, PictureHeight(font));
    for (const PictureShape& shape : d.shapes)
        EXPECT_TRUE(Inside(shape.box, d));
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
        const PictureText& a = d.texts[i];
        EXPECT_TRUE(Inside(a.box, d)) << a.text;
        const auto [aLeft, aRight] = InkOf(a, font);
        EXPECT_GE(aLeft, 0) << a.text;
        EXPECT_LE(aRight, d.width) << a.text;
        // Starting at i + 1 takes each pair once and never compares a text with itself.
        for (std::size_t j = i + 1; j < d.texts.size(); ++j) {
            const PictureText& b = d.texts[j];
            // Boxes that share no height are on different lines and cannot meet. Edges that just
            // touch count as apart.
            if (a.box.bottom <= b.box.top || b.box.bottom <= a.box.top)
                continue;
            const auto [bLeft, bRight] = InkOf(b, font);
            EXPECT_TRUE(aRight <= bLeft || bRight <= aLeft) << a.text << " / " << b.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, PictureLayoutTest, ::testing::Values(0, 1200, 3000));

TEST(PictureLayout, GrowsWithTheFont) {
    const PictureFont small = FixedFont(7, 16);
    const PictureFont large = FixedFont(14, 32);
    // Exact doubling holds only if the sizes come from the font, with no fixed number of pixels
    // added.
    EXPECT_EQ(PictureHeight(large), 2 * PictureHeight(small));
    EXPECT_EQ(PictureMinWidth(large), 2 * PictureMinWidth(small));
    const PictureDrawing d = LayOutPicture(Sample(), large, 0);
    EXPECT_EQ(d.monthsChart.Height(), 4 * 32);
}

TEST(PictureLayout, BarsGrowWithTheirCountsAndTheLineStandsInItsMonth) {
    const CollectionPicture picture = Sample();
    const PictureDrawing d = LayOutPicture(picture, FixedFont(7, 16), 1400);
    // Divides the expected heights below; the sample has records in the months, so it does not
    // stay zero.
    std::uint32_t most = 0;
    for (const PictureMonth& m : picture.months)
        most = std::max(most, m.kept + m.expired);
    for (std::size_t i = 0; i < kPictureMonths; ++i) {
        const PictureBox& bar = d.monthBars[i];
        const std::uint32_t count = picture.months[i].kept + picture.months[i].expired;
        EXPECT_EQ(bar.bottom, d.monthsChart.bottom) << i;
        // The fullest month fills the chart, here 4 * 16 = 64 pixels high. If that month had 11
        // records, one with 10 would need 58.2, and half a pixel of tolerance allows the rounding
        // to 58.
        EXPECT_NEAR(bar.Height(), static_cast<double>(count) * d.monthsChart.Height() / most, 0.5)
            << i;
        if (i > 0) {
            EXPECT_GT(bar.left, d.monthBars[i - 1].right) << "a gap between bars " << i;
        }
    }
    const int lineMiddle = (d.expiryLine.left + d.expiryLine.right) / 2;
    // The cast drops the fraction, so 18.56 picks bar 18, the month the line falls in.
    const PictureBox& month = d.monthBars[static_cast<std::size_t>(picture.expiryLine)];
    EXPECT_GT(lineMiddle, month.left);
    EXPECT_LT(lineMiddle, month.right);
    EXPECT_LE(d.expiryLine.top, d.monthsChart.top);
    EXPECT_EQ(d.expiryLine.bottom, d.monthsChart.bottom);
    // The record of 16 EiB fills the last bin's uploaded bar: one pixel at least.
    EXPECT_GE(d.uploadedBars[kByteBins - 1].Height(), 1);
    // The sample's largest download, 699'000 bytes, belongs in bin 4, so this bin is empty and
    // must get no least pixel.
    EXPECT_EQ(d.downloadedBars[kByteBins - 1].Height(), 0);
}

TEST(PictureLayout, AnEmptyCollectionHasNoBarsButItsLineAndLabels) {
    const TimeZone utc;
    // The largest count is now zero, which the layout must not divide by when it scales the bars.
    const CollectionPicture picture = PictureOf({});
    const PictureDrawing d = LayOutPicture(picture, FixedFont(7, 16), 0);
    for (const PictureShape& shape : d.shapes)
        EXPECT_TRUE(shape.ink == PictureInk::Axis || shape.ink == PictureInk::ExpiryLine ||
                    shape.box.top < d.monthsChart.top) // the legend's swatches
            << static_cast<int>(shape.ink);
    // The line comes from the clock and not from the records, so it is drawn here as well.
    EXPECT_GT(d.expiryLine.Width(), 0);
    // Set once a text reads exactly 2027, the year that begins with the last month shown.
    bool january = false;
    for (const PictureText& t : d.texts)
        january = january || t.text == "2027";
    EXPECT_TRUE(january);
}

} // namespace
