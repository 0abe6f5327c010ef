/*
 * Runs files.ImportMet on clients.met files built in memory, then checks the store's records, the
 * counters in app.stats, the boxes kept by prompts and the returned outcome. Import writes the
 * bytes into the test's directory and starts the run; TipOf and StoredTips read the TIP values
 * back out of the store. A first byte of 0x11 selects the old layout, whose TIP values come from a
 * separate trusted.met, and 0x12 the new one. The parameterized suites derive from MetImportTest
 * and share its helpers and state. Answers, views, locks and faults must be in place before the
 * import starts, because it runs to its end inside that one call.
 */
#include "CaseName.h"
#include "FilesFixture.h"
#include "Messages.h"

namespace {

const std::string kOldQuestion =
    "Old eMule (prior to 0.29b) credit format\nDo you want to import it ?";
const std::string kNewQuestion =
    "New eMule (at least 0.29b) credit format\nDo you want to import it ?";
const std::string kTrustedQuestion = "There is also a trusted.met\nDo you want to import it too ?";

class MetImportTest : public FilesTest {
  protected:
    // A null trusted leaves trusted.met untouched, so a test can put its own file there first and
    // lock it. An empty vector is not the same as null: it still writes the file.
    FileOutcome Import(const std::vector<u8>& met, const std::vector<u8>* trusted = nullptr) {
        WriteBytes(dir / "clients.met", met);
        if (trusted)
            WriteBytes(dir / "trusted.met", *trusted);
        return files.ImportMet("clients.met", dir.Dir());
    }
    // The values come in the store's own order. The tests that use this expect exactly one record,
    // so that order never matters to them.
    std::vector<std::uint32_t> StoredTips() const {
        std::vector<std::uint32_t> tips;
        store.ForEachRecord([&](const CreditRecord& r) { tips.push_back(r.tip); });
        return tips;
    }
    std::uint32_t TipOf(const UserHash& hash) const {
        // Stays in place when no record has this hash. A lost record then fails a comparison with
        // 0 instead of passing for a stored record without a TIP.
        std::uint32_t tip = 0xFFFFFFFF;
        store.ForEachRecord([&](const CreditRecord& r) {
            if (r.userHash == hash)
                tip = r.tip;
        });
        return tip;
    }
};

TEST_F(MetImportTest, NewLayoutMergesAndCountsEachRecord) {
    // Hash 1 has to be in the store beforehand, otherwise the file's first record would count as
    // new and nothing would count as updated.
    Add(MakeRecord({.hash = HashFor(1), .uploaded = 1, .lastSeen = 1}));
    store.Recount();
    // Of these five, one is updated, two are new, one is empty and one is neither, which adds up
    // to importRead = 5. The third has a last-seen time and an SUI size but still counts as empty.
    // The last repeats the record just merged, so it changes nothing and raises neither counter.
    const std::vector<CreditRecord> records = {
        MakeRecord({.hash = HashFor(1), .uploaded = 9, .lastSeen = 5}),              // updated
        MakeRecord({.hash = HashFor(2), .uploaded = 1, .suiSize = 4, .suiFill = 6}), // new, SUI
        MakeRecord({.lastSeen = 3, .suiSize = 7}),                                   // empty
        MakeRecord({.hash = HashFor(3), .downloaded = 2}),                           // new
        MakeRecord({.hash = HashFor(3), .downloaded = 2}),                           // neither
    };
    // Attached only after the Recount above, so the list of refreshes holds those of the import
    // alone.
    RecordingView view(app);
    app.AttachView(&view);
    ASSERT_TRUE(Import(MetFile(0x12, 5, records)));
    const CreditStats& s = app.stats;
    EXPECT_EQ(s.importTotal, 5u);
    EXPECT_EQ(s.importRead, 5u);
    EXPECT_EQ(s.importNew, 2u);
    EXPECT_EQ(s.importUpdated, 1u);
    EXPECT_EQ(s.importEmpty, 1u);
    // Only hash 2 counts here; the suiSize of the empty record does not.
    EXPECT_EQ(s.importWithSui, 1u);
    EXPECT_EQ(s.importWithTip, 0u);
    // One client from before the import plus the two new ones.
    EXPECT_EQ(s.clientCount, 3u);
    EXPECT_EQ(s.clientsWithSui, 1u);
    EXPECT_TRUE(app.hasData);
    // Reset, one refresh per record with importRead already set, then Recount's.
    EXPECT_EQ(view.reads, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 5}));
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kNewQuestion}));
    EXPECT_EQ(prompts.busyShown, 1);
    EXPECT_EQ(prompts.busyDepth, 0);
    // The SUI block travelled with its size byte.
    store.ForEachRecord([](const CreditRecord& r) {
        if (r.userHash == HashFor(2)) {
            EXPECT_EQ(r.suiSize, 4);
            // The size byte is 4, yet byte 79 is filled as well: the block is copied whole and not
            // cut to its stated size.
            EXPECT_EQ(r.sui[79], 6);
        }
    });
}

TEST_F(MetImportTest, OldLayoutPairsTipsByPositionAndEmptyRecordsConsumeOne) {
    const std::vector<CreditRecord> records = {
        MakeRecord({.hash = HashFor(1), .uploaded = 1}),
        MakeRecord({}), // empty: takes the second value, is not stored
        MakeRecord({.hash = HashFor(3), .uploaded = 1}),
        MakeRecord({.hash = HashFor(4), .uploaded = 1}),
    };
    // By position, 10 goes to hash 1, 20 is spent on the empty record, 30 goes to hash 3 and 0 to
    // hash 4. If only stored records took a value, hash 3 would wrongly get 20.
    const auto trusted = TrustedBytes({10, 20, 30, 0});
    ASSERT_TRUE(Import(MetFile(0x11, 4, records), &trusted));
    EXPECT_EQ(TipOf(HashFor(1)), 10u);
    EXPECT_EQ(TipOf(HashFor(3)), 30u);
    // This 0 was really stored, since TipOf returns 0xFFFFFFFF for a missing record.
    EXPECT_EQ(TipOf(HashFor(4)), 0u);
    EXPECT_EQ(app.stats.importEmpty, 1u) << "a record that is empty but for its TIP stays empty";
    // Two and not three, because a value of 0 counts as having no TIP.
    EXPECT_EQ(app.stats.importWithTip, 2u);
    EXPECT_EQ(app.stats.clientsWithTip, 2u);
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kOldQuestion, kTrustedQuestion}));
}

struct TrustedLengthCase {
    const char* name;
    // Length to which trusted.met is cut before the import; three records need 12 bytes.
    std::size_t trustedBytes;
    std::vector<std::uint32_t> tips; // of the three records, in file order
};

class TrustedLengthTest : public MetImportTest,
                          public ::testing::WithParamInterface<TrustedLengthCase> {};

TEST_P(TrustedLengthTest, YieldsOneValuePerWholeFourBytes) {
    const std::vector<CreditRecord> records = {MakeRecord({.hash = HashFor(1), .uploaded = 1}),
                                               MakeRecord({.hash = HashFor(2), .uploaded = 1}),
                                               MakeRecord({.hash = HashFor(3), .uploaded = 1})};
    // Five values make 20 bytes, and the resize keeps the front of them. At 11 bytes, 7 and 8 are
    // whole but only three bytes of 9 are left, so the third record gets 0. At the full 20 bytes,
    // 10 and 11 have no record to go to and are ignored.
    auto trusted = TrustedBytes({7, 8, 9, 10, 11});
    trusted.resize(GetParam().trustedBytes);
    ASSERT_TRUE(Import(MetFile(0x11, 3, records), &trusted));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(TipOf(HashFor(std::uint32_t(i + 1))), GetParam().tips[i]) << "record " << i;
    // The two boxes are the format question and the trusted.met question.
    EXPECT_EQ(prompts.boxes.size(), 2u) << "no message about the length";
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustedLengthTest,
                         ::testing::Values(TrustedLengthCase{"Empty", 0, {0, 0, 0}},
                                           TrustedLengthCase{"FourKPlusOne", 5, {7, 0, 0}},
                                           TrustedLengthCase{"FourKPlusThree", 11, {7, 8, 0}},
                                           TrustedLengthCase{"Exact", 12, {7, 8, 9}},
                                           TrustedLengthCase{"Longer", 20, {7, 8, 9}}),
                         CaseName{});

struct QuestionCase {
    const char* name;
    u8 version;
    bool trustedExists;
    // In the order of the questions: first the one about the format, then the one about
    // trusted.met.
    std::deque<bool> answers;
    std::vector<std::string> asked;
    bool result;
    std::uint32_t storedTip; // of the one record, when imported
    TrustedUse trusted;      // what the outcome says of trusted.met
};

class ImportQuestionTest : public MetImportTest,
                           public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(ImportQuestionTest, AsksInOrderAndOnlyYesAccepts) {
    const QuestionCase& c = GetParam();
    app.stats.importNew = 42; // from an earlier import
    prompts.answers = c.answers;
    prompts.fallback = false;
    // One value for the one record, so a stored TIP of 55 proves that the file was read and 0 that
    // it was not.
    const auto trusted = TrustedBytes({55});
    const FileOutcome outcome =
        Import(MetFile(c.version, 1, {MakeRecord({.hash = HashFor(1), .uploaded = 1})}),
               c.trustedExists ? &trusted : nullptr);
    // Only the first answer decides success. A No to trusted.met still gives Done, and the record
    // is stored with a TIP of 0.
    EXPECT_EQ(outcome.Succeeded(), c.result);
    EXPECT_EQ(outcome.result, c.result ? FileResult::Done : FileResult::Declined);
    EXPECT_EQ(outcome.trusted, c.trusted);
    EXPECT_EQ(prompts.Texts(), c.asked);
    // Each question says which it is, so that an answerer without a person never reads texts.
    std::vector<Question> identities = {Question::ImportFormat, Question::ImportTrusted};
    // The format question comes first, so the expected identities are the front of this pair: one
    // asked text leaves only ImportFormat.
    identities.resize(c.asked.size());
    EXPECT_EQ(prompts.questions, identities);
    for (const auto& box : prompts.boxes) {
        EXPECT_EQ(box.kind, ShownBox::Kind::Question);
        EXPECT_EQ(box.caption, "Import ?");
        EXPECT_EQ(box.owner, PromptOwner::MainWindow);
    }
    if (c.result) {
        EXPECT_EQ(store.GetCount(), 1u);
        EXPECT_EQ(StoredTips(), (std::vector<std::uint32_t>{c.storedTip}));
        EXPECT_EQ(app.stats.importWithTip, c.storedTip != 0 ? 1u : 0u);
    } else {
        EXPECT_EQ(store.GetCount(), 0u);
        EXPECT_EQ(app.stats.importNew, 42u) << "the previous import's counters stay on display";
    }
}

// NotAsked covers two situations: a new layout, even with a trusted.met beside it, and a No to the
// format question, after which trusted.met is not brought up. Absent is reported only for an
// accepted old-layout import that finds no such file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportQuestionTest,
    ::testing::Values(
        QuestionCase{"OldWithTrustedBothYes",
                     0x11,
                     true,
                     {true, true},
                     {kOldQuestion, kTrustedQuestion},
                     true,
                     55,
                     TrustedUse::Read},
        QuestionCase{"OldWithTrustedSecondNo",
                     0x11,
                     true,
                     {true, false},
                     {kOldQuestion, kTrustedQuestion},
                     true,
                     0,
                     TrustedUse::Declined},
        QuestionCase{"OldWithTrustedFirstNo",
                     0x11,
                     true,
                     {false},
                     {kOldQuestion},
                     false,
                     0,
                     TrustedUse::NotAsked},
        QuestionCase{
            "OldWithoutTrusted", 0x11, false, {true}, {kOldQuestion}, true, 0, TrustedUse::Absent},
        QuestionCase{"NewNeverAsksAboutTrusted",
                     0x12,
                     true,
                     {true},
                     {kNewQuestion},
                     true,
                     0,
                     TrustedUse::NotAsked},
        QuestionCase{
            "NewFirstNo", 0x12, false, {false}, {kNewQuestion}, false, 0, TrustedUse::NotAsked}),
    CaseName{});

TEST_F(MetImportTest, TrustedFileThatCannotBeOpenedIsReportedBeforeTheImportGoesOnWithoutIt) {
    const auto trusted = TrustedBytes({55});
    // Written here and not through Import, because the lock has to be held before the import runs.
    // Import is then called without a second argument so that it does not write to the locked
    // file.
    WriteBytes(dir / "trusted.met", trusted);
    // Has to stay alive across the Import call below, as the refusal lasts only while the lock is
    // held.
    OtherProcessLock holder(dir / "trusted.met");
    ASSERT_TRUE(holder.Locked());
    const FileOutcome outcome =
        Import(MetFile(0x11, 1, {MakeRecord({.hash = HashFor(1), .uploaded = 1})}));
    EXPECT_EQ(outcome.result, FileResult::Done);
    // The file holds 55, but the record is stored with 0 because the value could not be read.
    EXPECT_EQ(StoredTips(), (std::vector<std::uint32_t>{0}));
    const std::string trustedPath = dir.Dir() + "trusted.met";
    // The format question, the trusted.met question and the warning. This is an ASSERT because the
    // boxes are indexed below.
    ASSERT_EQ(prompts.boxes.size(), 3u);
    EXPECT_EQ(prompts.Texts()[1], kTrustedQuestion);
    // The file, the system's cause and what it costs, before a record is read.
    const ShownBox& report = prompts.boxes[2];
    EXPECT_EQ(report.kind, ShownBox::Kind::Warning);
    EXPECT_EQ(report.caption, "File Error");
    EXPECT_EQ(report.owner, PromptOwner::MainWindow);
    EXPECT_EQ(report.text, Messages::FailedToOpenForReading(trustedPath, outcome.trustedCause) +
                               "\nIts TIP values were not imported.");
    EXPECT_FALSE(outcome.trustedCause.empty());
    EXPECT_EQ(prompts.busyShownAtLastBox, 0) << "shown before the records are read";
    // The caller learns which file was skipped and why.
    EXPECT_EQ(outcome.trusted, TrustedUse::CannotOpen);
    EXPECT_EQ(outcome.trustedPath, trustedPath);
}

TEST_F(MetImportTest, CountLargerThanTheRecordsPresent) {
    const std::vector<CreditRecord> records = {MakeRecord({.hash = HashFor(1), .uploaded = 1}),
                                               MakeRecord({.hash = HashFor(2), .uploaded = 1})};
    // The header claims four billion records where two exist, so the loop has to end with the file
    // and not with the count. importTotal keeps the claimed number while importRead holds what was
    // really read, and the 50 bytes added next do not raise it.
    auto met = MetFile(0x12, 4000000000u, records);
    met.resize(met.size() + 50, 0x33); // and a part of a third record
    EXPECT_EQ(Import(met).result, FileResult::EndedInRecords);
    EXPECT_EQ(app.stats.importTotal, 4000000000u);
    EXPECT_EQ(app.stats.importRead, 2u);
    EXPECT_EQ(app.stats.clientCount, 2u) << "Recount still ran";
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kNewQuestion, "Error while reading"}));
    EXPECT_EQ(prompts.boxes[1].owner, PromptOwner::MainWindow);
    // The busy indicator is also ended when the records run out early.
    EXPECT_EQ(prompts.busyDepth, 0);
}

TEST_F(MetImportTest, CountOfZeroReadsNothingAndBytesAfterTheRecordsAreIgnored) {
    // The count governs how much is read, not the size of the file. With a count of 0 the record
    // behind it is neither merged nor reported as an error.
    auto met = MetFile(0x11, 0, {MakeRecord({.hash = HashFor(1), .uploaded = 1})});
    ASSERT_TRUE(Import(met));
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_EQ(app.stats.importTotal, 0u);
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{kOldQuestion}));
}

TEST_F(MetImportTest, SecondImportOfTheSameFile) {
    // In the second run hash 2 matches what is stored and counts as neither new nor updated.
    // Hashes 1 and 3 count as updated because they carry an SUI block, though their content is the
    // same.
    const std::vector<CreditRecord> records = {
        MakeRecord({.hash = HashFor(1), .uploaded = 1, .suiFill = 1}),
        MakeRecord({.hash = HashFor(2), .uploaded = 1}),
        MakeRecord({.hash = HashFor(3), .uploaded = 1, .suiFill = 2}),
    };
    ASSERT_TRUE(Import(MetFile(0x12, 3, records)));
    // Has to be a copy and not a reference, since the second import overwrites app.stats.
    const CreditStats first = app.stats;
    ASSERT_TRUE(Import(MetFile(0x12, 3, records)));
    EXPECT_EQ(app.stats.importNew, 0u);
    EXPECT_EQ(app.stats.importUpdated, 2u) << "only the records that carry an SUI block";
    EXPECT_EQ(app.stats.clientCount, first.clientCount);
    EXPECT_EQ(app.stats.clientsWithSui, first.clientsWithSui);
}

TEST_F(MetImportTest, AllEmptyRecordsLeaveHasDataAlone) {
    // The middle record has nothing but a TIP and still counts as empty, so all three are read but
    // none is stored.
    ASSERT_TRUE(Import(MetFile(0x12, 3, {MakeRecord({}), MakeRecord({.tip = 1}), MakeRecord({})})));
    EXPECT_EQ(app.stats.importEmpty, 3u);
    EXPECT_EQ(app.stats.importRead, 3u);
    EXPECT_FALSE(app.hasData);
}

struct BrokenFileCase {
    const char* name;
    std::vector<u8> bytes;
    std::vector<std::string> shown; // with %PATH% for the import path
    FileResult result;
};

class BrokenImportTest : public MetImportTest,
                         public ::testing::WithParamInterface<BrokenFileCase> {};

TEST_P(BrokenImportTest, ReportsOnceAndMergesNothing) {
    const BrokenFileCase& c = GetParam();
    // A record already in the store lets the comparison with before catch a broken file that
    // clears or changes the store, not just one that adds to it.
    Add(MakeRecord({.hash = HashFor(9), .uploaded = 1}));
    const auto before = StoreRecords();
    RecordingView view(app);
    app.AttachView(&view);
    EXPECT_EQ(Import(c.bytes).result, c.result);
    std::vector<std::string> expected;
    for (std::string text : c.shown) {
        // The directory is known only while the test runs, so the case tables carry a
        // six-character placeholder that is replaced here.
        if (auto at = text.find("%PATH%"); at != std::string::npos)
            text.replace(at, 6, dir.Dir() + "clients.met");
        expected.push_back(text);
    }
    EXPECT_EQ(prompts.Texts(), expected);
    EXPECT_EQ(StoreRecords(), before);
    EXPECT_EQ(prompts.busyShown, 0) << "no record loop started";
}

// The first byte decides the format: an empty file, 0x13 and 0x00 are turned away without a
// question. A known version is asked about before the count is read, which is why the files that
// end inside or before the count show the question first and the read error second.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenImportTest,
    ::testing::Values(
        BrokenFileCase{"Empty", {}, {"Unknown Format:\n%PATH% "}, FileResult::UnknownFormat},
        BrokenFileCase{"UnknownVersion",
                       {0x13, 0, 0, 0, 0},
                       {"Unknown Format:\n%PATH% "},
                       FileResult::UnknownFormat},
        BrokenFileCase{
            "VersionZero", {0x00}, {"Unknown Format:\n%PATH% "}, FileResult::UnknownFormat},
        BrokenFileCase{"EndsInsideTheCount",
                       {0x12, 1, 0},
                       {kNewQuestion, "Error while reading"},
                       FileResult::EndedInCount},
        BrokenFileCase{"VersionOnly",
                       {0x11},
                       {kOldQuestion, "Error while reading"},
                       FileResult::EndedInCount}),
    CaseName{});

TEST_F(MetImportTest, MissingAndHeldFilesAreReportedWithoutOwner) {
    // The percent signs in the name must show up unchanged in the message, so the path may not be
    // used as a format string.
    EXPECT_FALSE(files.ImportMet("nothing %s%n.met", dir.Dir()));
    EXPECT_EQ(OnlyBox().text, "File " + dir.Dir() + "nothing %s%n.met\n not found ?!?!?!?!?!?!");
    EXPECT_EQ(OnlyBox().owner, PromptOwner::None);
    EXPECT_EQ(OnlyBox().caption, "File Error");

    // Drops the box of the first half, so that OnlyBox below speaks of the second failure alone.
    prompts.boxes.clear();
    WriteBytes(dir / "clients.met", MetFile(0x12, 0, {}));
    OtherProcessLock holder(dir / "clients.met");
    ASSERT_TRUE(holder.Locked());
    // Called directly because Import would first try to write the file that is now locked.
    const FileOutcome held = files.ImportMet("clients.met", dir.Dir());
    EXPECT_EQ(held.result, FileResult::CannotOpen);
    EXPECT_FALSE(held.cause.empty());
    EXPECT_EQ(OnlyBox().text,
              Messages::FailedToOpenForReading(dir.Dir() + "clients.met", held.cause));
    // Failing to open clients.met shows a box without an owner, whereas the boxes that come later
    // in an import belong to the main window.
    EXPECT_EQ(OnlyBox().owner, PromptOwner::None);
}

TEST_F(MetImportTest, AReadFailureLeavesTheImportWithWhatWasMerged) {
    // Records are read some way ahead of the one being merged: a failure met there still
    // leaves every record before it merged and counted, near the start and far from it.
    std::vector<CreditRecord> records;
    for (std::uint32_t i = 0; i < 40; ++i)
        records.push_back(MakeRecord({.hash = HashFor(i), .uploaded = 1}));
    WriteBytes(dir / "clients.met", MetFile(0x12, 40, records));
    // The positions cover the very first record, both sides of 16 and the last of the 40.
    for (std::uint32_t before : {0u, 1u, 15u, 16u, 17u, 39u}) {
        SCOPED_TRACE("records before the failing read: " + std::to_string(before));
        // Each round needs an empty store and zeroed counters, because an import adds to what is
        // there and the checks below expect exact numbers.
        store.Clear();
        app.ResetStats(true);
        // With 0 records before it, the third read fails, which is the first record; with 39 it is
        // read 42, the fortieth record.
        FileFaults::Armed().failReadCall = 3 + before; // version, count, then the records
        // A failing read leaves by exception and gives no outcome, unlike a file that merely ends
        // too early, which returns EndedInRecords.
        EXPECT_THROW(files.ImportMet("clients.met", dir.Dir()), FileError);
        EXPECT_EQ(store.GetCount(), before);
        EXPECT_EQ(app.stats.importRead, before);
        EXPECT_EQ(app.stats.importNew, before);
        EXPECT_EQ(app.stats.clientCount, 0u) << "Recount does not run";
        EXPECT_FALSE(app.hasData);
        EXPECT_EQ(prompts.busyDepth, 0) << "the busy indicator ends on the way out";
    }
    // Both files were closed: the import works again at once.
    EXPECT_TRUE(files.ImportMet("clients.met", dir.Dir()));
    // The last round left 39 records in the store. They merge with their own copies by hash, and
    // only the fortieth is added.
    EXPECT_EQ(store.GetCount(), 40u);
}

} // namespace
