/*
 * Checks the byte layout of credit records and the conversions between the working record and its
 * old, new and native forms. Records are filled with a byte pattern or built by MakeRecord, passed
 * through the From and To functions and compared as raw bytes, so a misplaced field fails even if
 * its value looks plausible. The emptiness tests then put one question to three layouts and to
 * null pointers.
 */
#include "CaseName.h"
#include "CreditRecord.h"

#include "TestRecords.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Byte i becomes seed + 7 * i modulo 256, so seed 3 gives 3, 10, 17 and so on. As 7 is odd, no
// value repeats within 256 bytes, and a field copied from a shifted offset does not match.
template <typename T> T PatternFilled(u8 seed) {
    T value;
    auto* bytes = reinterpret_cast<u8*>(&value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<u8>(seed + i * 7);
    return value;
}

TEST(LittleEndianTest, StoresLeastSignificantByteFirst) {
    LeU32 v = 0x11223344u;
    EXPECT_EQ(v.bytes, (std::array<u8, 4>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(std::uint32_t{v}, 0x11223344u);
    LeU16 w = 0xA1B2;
    EXPECT_EQ(w.bytes, (std::array<u8, 2>{0xB2, 0xA1}));
}

TEST(ConversionTest, OnDiskLayoutsRoundTripByteForByte) {
    CreditRecord mid{};

    const auto oldRec = PatternFilled<OldMetRecord>(3);
    OldMetRecord oldBack{};
    FromOldMet(&mid, &oldRec);
    ToOldMet(&oldBack, &mid);
    EXPECT_EQ(BytesOf(oldBack), BytesOf(oldRec));

    const auto newRec = PatternFilled<NewMetRecord>(5);
    NewMetRecord newBack{};
    // mid still holds the previous record, so this round trip also needs FromNewMet to overwrite
    // whatever the new layout carries.
    FromNewMet(&mid, &newRec);
    ToNewMet(&newBack, &mid);
    EXPECT_EQ(BytesOf(newBack), BytesOf(newRec));

    const auto nativeRec = PatternFilled<NativeRecord>(9);
    NativeRecord nativeBack{};
    FromNative(&mid, &nativeRec);
    ToNative(&nativeBack, &mid);
    EXPECT_EQ(BytesOf(nativeBack), BytesOf(nativeRec));
}

TEST(ConversionTest, FieldsLandAtTheirOffsets) {
    const auto nativeRec = PatternFilled<NativeRecord>(1);
    CreditRecord r = PatternFilled<CreditRecord>(200); // stale content must not survive
    FromNative(&r, &nativeRec);
    const auto* n = reinterpret_cast<const u8*>(&nativeRec);
    const auto* c = reinterpret_cast<const u8*>(&r);
    EXPECT_EQ(0, std::memcmp(c, n, 38));           // common prefix
    EXPECT_EQ(0, std::memcmp(c + 38, n + 38, 4));  // tip
    EXPECT_EQ(c[42], n[42]);                       // suiSize
    EXPECT_EQ(0, std::memcmp(c + 43, n + 43, 80)); // sui

    const auto newRec = PatternFilled<NewMetRecord>(2);
    FromNewMet(&r, &newRec);
    const auto* m = reinterpret_cast<const u8*>(&newRec);
    // The native record left the TIP bytes at 11, 18, 25 and 32 (1 + 38 * 7 = 267 wraps to 11), so
    // a zero here shows that FromNewMet cleared them.
    EXPECT_EQ(std::uint32_t{r.tip}, 0u);
    EXPECT_EQ(c[42], m[38]);
    EXPECT_EQ(0, std::memcmp(c + 43, m + 39, 80));
}

TEST(ConversionTest, FromOldMetClearsWhatTheOldLayoutLacks) {
    CreditRecord r = PatternFilled<CreditRecord>(77);
    const auto oldRec = PatternFilled<OldMetRecord>(4);
    FromOldMet(&r, &oldRec);
    EXPECT_EQ(std::uint32_t{r.tip}, 0u);
    EXPECT_EQ(r.suiSize, 0);
    EXPECT_FALSE(HasSui(r.sui));
    EXPECT_EQ(0, std::memcmp(&r, &oldRec, 38));
}

TEST(ConversionTest, TargetLayoutsDropWhatTheyHaveNoRoomFor) {
    const CreditRecord r = MakeRecord(
        {.hash = HashFor(1), .uploaded = 5, .tip = 0xCAFE, .suiSize = 42, .suiFill = 0x5A});
    // One byte longer than the old layout: the last byte is a guard that must still be 0xEE after
    // the conversion.
    std::array<u8, 39> oldPlusGuard;
    oldPlusGuard.fill(0xEE);
    ToOldMet(reinterpret_cast<OldMetRecord*>(oldPlusGuard.data()), &r);
    EXPECT_EQ(0, std::memcmp(oldPlusGuard.data(), &r, 38));
    EXPECT_EQ(oldPlusGuard[38], 0xEE) << "ToOldMet wrote past its 38 bytes";

    NewMetRecord n;
    ToNewMet(&n, &r);
    const auto* bytes = reinterpret_cast<const u8*>(&n);
    // A TIP copied here by mistake would show as 0xFE, the low byte of 0xCAFE.
    EXPECT_EQ(bytes[38], 42) << "suiSize sits at 38 in the new layout, where the TIP was";
    EXPECT_EQ(bytes[39], 0x5A);
    CreditRecord back;
    FromNewMet(&back, &n);
    EXPECT_EQ(std::uint32_t{back.tip}, 0u);
}

// A null source must leave the target as it was, not clear it, and a null target must be ignored.
TEST(ConversionTest, AbsentArgumentsChangeNothing) {
    const CreditRecord original = PatternFilled<CreditRecord>(11);
    CreditRecord r = original;
    FromOldMet(&r, nullptr);
    FromNewMet(&r, nullptr);
    FromNative(&r, nullptr);
    EXPECT_EQ(BytesOf(r), BytesOf(original));
    NativeRecord n = PatternFilled<NativeRecord>(12);
    const NativeRecord nOriginal = n;
    ToNative(&n, nullptr);
    EXPECT_EQ(BytesOf(n), BytesOf(nOriginal));
    FromNative(nullptr, &n); // must not crash
    ToOldMet(nullptr, &r);
    ToNewMet(nullptr, &r);
}

struct EmptinessCase {
    const char* name;
    RecordSpec spec;
    bool empty;
};

class EmptinessTest : public ::testing::TestWithParam<EmptinessCase> {};

TEST_P(EmptinessTest, SameAnswerInEveryLayout) {
    const CreditRecord r = MakeRecord(GetParam().spec);
    NewMetRecord n;
    NativeRecord v;
    ToNewMet(&n, &r);
    ToNative(&v, &r);
    EXPECT_EQ(IsEmptyRecord(&r), GetParam().empty);
    EXPECT_EQ(IsEmptyRecord(&n), GetParam().empty);
    EXPECT_EQ(IsEmptyRecord(&v), GetParam().empty);
}

// A hash, a total or a SUI byte makes a record count as filled; last-seen time, reserved, TIP and
// SUI size do not. The totals of 1 << 32 have a zero low half, so a check of the low 32 bits alone
// would wrongly call them empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmptinessTest,
    ::testing::Values(EmptinessCase{"AllZero", {}, true},
                      EmptinessCase{"OnlyLastSeenTipReservedSuiSize",
                                    {.lastSeen = 99, .reserved = 7, .tip = 5, .suiSize = 80},
                                    true},
                      EmptinessCase{"UploadedOne", {.uploaded = 1}, false},
                      EmptinessCase{"UploadedTwoToThe32", {.uploaded = 1ull << 32}, false},
                      EmptinessCase{"DownloadedTwoToThe32", {.downloaded = 1ull << 32}, false},
                      EmptinessCase{"DownloadedOne", {.downloaded = 1}, false},
                      EmptinessCase{
                          "HashLastByte",
                          {.hash = HashOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
                          false},
                      EmptinessCase{"SuiOnly", {.suiFill = 1}, false}),
    CaseName{});

TEST(EmptinessTest, AbsentRecordIsEmpty) {
    // The casts pick the layout being asked, which a bare nullptr could not do.
    EXPECT_TRUE(IsEmptyRecord(static_cast<const CreditRecord*>(nullptr)));
    EXPECT_TRUE(IsEmptyRecord(static_cast<const NewMetRecord*>(nullptr)));
    EXPECT_TRUE(IsEmptyRecord(static_cast<const NativeRecord*>(nullptr)));
}

} // namespace
