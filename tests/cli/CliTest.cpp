// Runs the built ratiobooks-cli on files made here and holds what it writes against what the
// files library writes in-process from the same inputs.

#include "CaseName.h"
#include "CliRunner.h"
#ifndef _WIN32
#include "CliRunnerPosix.h"
#endif
#include "CreditFileBytes.h"
#include "CreditCollection.h"
#include "PeerAwareness.h"
#include "TempDir.h"
#include "TestRecords.h"
#include "Version.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<u8>;
using Args = std::vector<std::string>;

namespace {

// ---- files made by the tests ----

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    // Binary mode keeps Windows from turning each 0x0A byte into two bytes, which would shift
    // every field after it. Truncation lets a test write a fixture file again with shorter
    // contents and leave no tail of the earlier ones.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened comes back as an empty vector, not as an error. The tests therefore
// check the exit code of a run before they compare the bytes it wrote.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The buffer iterators hand over the raw bytes. Formatted extraction would skip bytes that
    // happen to be blanks or line ends, and the comparisons would go wrong.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the library in-process, answering every question as the tool does ----

class YesPrompts : public IUserPrompts {
  public:
    // The flag plays the part of the command line: true answers as a plain run does, false as one
    // with --no-trusted.
    explicit YesPrompts(bool trusted) : trusted_(trusted) {}
    void ShowWarning(PromptOwner, const std::string&, const std::string&) override {}
    bool AskYesNo(PromptOwner, Question question, const std::string&, const std::string&) override {
        // Every question gets a yes, except the one about importing trusted.met, which gets the
        // flag. With trusted_ false, ImportTrusted yields false while any other question still
        // yields true.
        return question != Question::ImportTrusted || trusted_;
    }
    void BeginBusy() override {}
    void EndBusy() override {}

  private:
    bool trusted_;
};

// One in-process collection that takes the same inputs, in the same order, as a run of the tool.
// Its saved files are what the tool's output is compared with.
struct LibraryRun {
    explicit LibraryRun(bool trusted = true) : prompts(trusted) {}

    // Picks the reader by content, as the signature decides whether the file goes to the native
    // merge or to the clients.met import. The import takes the name and the folder apart, and the
    // folder needs its closing slash.
    void Merge(const fs::path& path) {
        const Bytes start = ReadBytes(path);
        if (HasNativeSignature(start.data(), start.size()))
            last = credits.files.MergeNative(path.string());
        else
            last = credits.files.ImportMet(path.filename().string(), path.parent_path().string() + "/");
        // A fatal assertion returns from Merge alone, so the calling test is marked failed but
        // runs on. It also needs a function that returns void, which is why the outcome is left in
        // a field.
        ASSERT_TRUE(last.Succeeded());
    }

    FileOutcome last; // of the latest Merge

    // Must stay declared before credits: members are built in the order of declaration, and the
    // collection is constructed with a reference to these prompts. In this order they are also
    // destroyed after it.
    YesPrompts prompts;
    CCreditCollection credits{prompts};
};

// ---- the fixture: three overlapping inputs ----
//
// base.rbk     A, B (SUI, TIP 7), C
// old/clients.met + trusted.met   B newer (TIP 9), D (TIP 0), an empty record (TIP 5)
// new/clients.met                 A older with an SUI block, C newer, F new

const UserHash kA = HashFor(1), kB = HashFor(2), kC = HashFor(3), kD = HashFor(4), kF = HashFor(6);

// Gives each test a folder of its own with the three inputs already in it, and runs the tool with
// that folder as the current one. Tests may overwrite, rename or delete the inputs, since SetUp
// writes them anew for the next test.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // create_directory returns false when the name is already taken, and the loop then draws
        // another number. Test processes that run side by side thus get separate folders. Any
        // other failure throws and does not loop.
        for (std::random_device random;;) {
            dir_ = fs::temp_directory_path() / ("ratiobooks-cli-test-" + std::to_string(random()));
            if (fs::create_directory(dir_))
                break;
        }
        fs::create_directories(dir_ / "old");
        fs::create_directories(dir_ / "new");
        // Handed to the runner as its working space. As a subfolder it stays out of the count of
        // regular files that the failure tests make in the main folder.
        fs::create_directories(dir_ / "scratch");

        // The times are chosen so that each overlap has a clear winner: A is newer here (1000
        // against 500), B is newer in old/ (2000 against 1000) and C is newer in new/ (6000
        // against 5000). C's upload total does not fit in 32 bits, so a lost upper half would
        // show.
        WriteBytes(Native(),
                   NativeBytes({
                       MakeRecord({.hash = kA,
                                   .uploaded = 100,
                                   .downloaded = 50,
                                   .lastSeen = 1000,
                                   .reserved = 3}),
                       MakeRecord({.hash = kB,
                                   .uploaded = 200,
                                   .lastSeen = 1000,
                                   .tip = 7,
                                   .suiSize = 80,
                                   .suiFill = 0xAB}),
                       MakeRecord({.hash = kC, .uploaded = (1ull << 32) + 5, .lastSeen = 5000}),
                   }));
        WriteBytes(OldMet(), OldMetBytes(OldRecords()));
        // The values pair with the records of old/clients.met by position: B gets 9, D gets 0 and
        // the empty record gets 5. Changing the order in OldRecords without changing this list
        // would move the TIP values to other hashes.
        WriteBytes(dir_ / "old" / "trusted.met", TrustedBytes({9, 0, 5}));
        WriteBytes(NewMet(), NewMetBytes(NewRecords()));
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a file that is still held open cannot
        // turn a finished test into a failure during cleanup.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static std::vector<CreditRecord> OldRecords() {
        // The last record is empty on purpose. It counts among the three records of the file, but
        // the store does not keep it, so an export of this input alone holds two records.
        return {MakeRecord({.hash = kB, .uploaded = 222, .downloaded = 2, .lastSeen = 2000}),
                MakeRecord({.hash = kD, .downloaded = 44, .lastSeen = 4000}), CreditRecord{}};
    }
    static std::vector<CreditRecord> NewRecords() {
        // A's older record may pass on its SUI block but not its upload total of 1. F sits at the
        // edges of its fields: an upload total just above the signed 64-bit range, and the largest
        // download total, time and reserved value. A narrowed or signed conversion on the way
        // would change them.
        return {MakeRecord(
                    {.hash = kA, .uploaded = 1, .lastSeen = 500, .suiSize = 60, .suiFill = 0x11}),
                MakeRecord({.hash = kC, .uploaded = 1ull << 40, .lastSeen = 6000}),
                MakeRecord({.hash = kF,
                            .uploaded = (1ull << 63) + 1,
                            .downloaded = ~0ull,
                            .lastSeen = 0xFFFFFFFFu,
                            .reserved = 0xFFFF})};
    }

    fs::path Native() const { return dir_ / "base.rbk"; }
    fs::path OldMet() const { return dir_ / "old" / "clients.met"; }
    fs::path NewMet() const { return dir_ / "new" / "clients.met"; }
    fs::path Output() const { return dir_ / "out.bin"; }
    fs::path Dir() const { return dir_; }

    // The fixture folder becomes the current folder, so a case may name its inputs plainly, as in
    // "base.rbk". A test that needs another current folder calls RunCli itself.
    CliResult Run(const Args& args) {
        return RunCli(args, dir_.string(), (dir_ / "scratch").string());
    }

    fs::path dir_;
};

// ---- merge and export give the library's bytes ----

enum class Writer { Native, NewMet, OldMet, Trusted };

// One run of the tool beside the library calls that must give the same file. The command and the
// last two fields state the same choice twice and have to agree.
struct WriteCase {
    const char* name;
    Args command;            // the command and its options, before the inputs
    std::vector<int> inputs; // 0 base.rbk, 1 old/clients.met, 2 new/clients.met
    // Must be false exactly when the command holds --no-trusted, because it sets how the library's
    // prompts answer.
    bool trusted;
    // Must match the command and its --format, since it picks the library call that makes the
    // expected file and the warnings expected on standard error.
    Writer writer;
};

// GoogleTest finds this by its parameter type and prints the name in failure messages. Without it
// the struct would be shown as a dump of its raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class CliWriteTest : public CliTest, public ::testing::WithParamInterface<WriteCase> {
  protected:
    // Maps the numbers of WriteCase::inputs to paths. Any number other than 0 and 1 means
    // new/clients.met.
    fs::path Input(int which) const {
        return which == 0 ? Native() : which == 1 ? OldMet() : NewMet();
    }
};

TEST_P(CliWriteTest, WritesTheLibrarysBytes) {
    const WriteCase& c = GetParam();
    Args args = c.command;
    // The output option goes between the command's own options and the inputs, so a finished line
    // reads: merge -o out.bin base.rbk old/clients.met new/clients.met.
    args.insert(args.end(), {"-o", Output().string()});
    LibraryRun library(c.trusted);
    // One loop feeds both sides, so the tool and the library see the inputs in the same order.
    // That matters because a later input is merged into what the earlier ones left.
    for (int which : c.inputs) {
        args.push_back(Input(which).string());
        library.Merge(Input(which));
    }
    ASSERT_EQ(library.credits.store.GetCount(), 5u); // A, B, C, D, F: the empty record is not kept

    const fs::path expected = Dir() / "expected.bin";
    // The expected file comes from the library's writer for the same kind. It lies beside the
    // tool's output under another name, so neither overwrites the other.
    switch (c.writer) {
    case Writer::Native:
        ASSERT_TRUE(library.credits.files.SaveNative(expected.string()));
        break;
    case Writer::NewMet:
        library.credits.files.ExportNewMet(expected.string());
        break;
    case Writer::OldMet:
        library.credits.files.ExportOldMet(expected.string());
        break;
    case Writer::Trusted:
        library.credits.files.ExportTrusted(expected.string());
        break;
    }

    const CliResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Nothing to report, and no progress off a terminal; but a clients.met export warns of the
    // records the peers will drop (all but F were last seen in 1970).
    // Then what the export does to the secure identification: F, the one record kept, has
    // credit and no SUI; the old layout takes the SUI blocks of A and B.
    const std::string dropped =
        " will drop 4 of 5 records:\n  4 last seen more than 150 days ago\n";
    const std::string noSui = "ratiobooks-cli: warning: " + PeerMessages::NoSuiSentence(1) + "\n";
    // The whole text is compared, so an extra line fails the test too. A merge and a trusted.met
    // export must stay silent. A, B, C and D were last seen within the first 6000 seconds of 1970,
    // while F's time lies in 2106, which gives the 4 of 5.
    EXPECT_EQ(r.err,
              c.writer == Writer::NewMet
                  ? "ratiobooks-cli: warning: When eMule and aMule load this file, they" +
                        dropped + noSui
              : c.writer == Writer::OldMet
                  ? "ratiobooks-cli: warning: When eMule loads this file, it" + dropped +
                        "ratiobooks-cli: warning: The old layout carries no secure "
                        "identification: 2 records of the collection lose their SUI in this "
                        "file\n" +
                        noSui
                  : "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(Output()), ReadBytes(expected));
}

// The merges run through the inputs in different orders. The last case leaves out base.rbk and
// still reaches the five records the test demands: A, C and F from new/, B and D from old/. As
// base.rbk held the other TIP, no input brings one there.
INSTANTIATE_TEST_SUITE_P(
    All, CliWriteTest,
    ::testing::Values(
        WriteCase{"MergeNativeOldNew", {"merge"}, {0, 1, 2}, true, Writer::Native},
        WriteCase{"MergeNewOldNative", {"merge"}, {2, 1, 0}, true, Writer::Native},
        WriteCase{
            "MergeWithoutTrusted", {"merge", "--no-trusted"}, {1, 2, 0}, false, Writer::Native},
        WriteCase{"ExportNew", {"export", "--format", "new"}, {0, 1, 2}, true, Writer::NewMet},
        WriteCase{"ExportOld", {"export", "--format", "old"}, {0, 1, 2}, true, Writer::OldMet},
        WriteCase{
            "ExportTrusted", {"export", "--format", "trusted"}, {0, 1, 2}, true, Writer::Trusted},
        WriteCase{"ExportTrustedWithoutTrusted",
                  {"export", "--no-trusted", "--format", "trusted"},
                  {2, 1},
                  false,
                  Writer::Trusted}),
    CaseName{});

// An output that already exists is replaced when it is a file of the kind written, as the
// window's Save As and Export do; a file of another kind only with --force.
TEST_F(CliTest, ReplacesAnExistingOutputOfItsKindAndOneOfAnotherKindOnlyWhenForced) {
    // An empty clients.met of the new layout is replaced by one of the old layout without --force:
    // both layouts count as the same kind of file.
    const fs::path met = Dir() / "out.met";
    WriteBytes(met, NewMetBytes({}));
    const CliResult r = Run({"export", "--format", "old", "-o", met.string(), OldMet().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Five bytes of header, the version byte and a four-byte count, come before the records.
    // OldRecords has three, but the empty one is not kept, so two are written.
    EXPECT_EQ(ReadBytes(met).size(), 5u + 2 * sizeof(OldMetRecord));

    // Its first byte is no clients.met version, which makes this a file of another kind. The
    // length and the uniform filling make a partial overwrite visible in the comparison below.
    const Bytes notes(5000, 0x5A);
    WriteBytes(Output(), notes);
    const CliResult refused =
        Run({"export", "--format", "old", "-o", Output().string(), OldMet().string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "ratiobooks-cli: " + Output().string() +
                               ": is not an eMule clients.met; nothing written (--force replaces "
                               "it)\n");
    // The refusal has to come before the output is opened for writing, or the old contents would
    // already be gone.
    EXPECT_EQ(ReadBytes(Output()), notes);

    const CliResult forced =
        Run({"export", "--force", "--format", "old", "-o", Output().string(), OldMet().string()});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadBytes(Output()).size(), 5u + 2 * sizeof(OldMetRecord));
}

// The usual backup job: merge new credits into the file that is also the first input.
TEST_F(CliTest, MergesIntoOneOfItsInputs) {
    // The library has to read its inputs before the tool runs, because the run replaces base.rbk,
    // which is an input of both.
    LibraryRun library;
    library.Merge(Native());
    library.Merge(NewMet());
    const fs::path expected = Dir() / "expected.rbk";
    ASSERT_TRUE(library.credits.files.SaveNative(expected.string()));

    // The output is also the first input, so the tool must have read it in full before it replaces
    // it. Opening it for writing first would lose A and B.
    const CliResult r =
        Run({"merge", "-o", Native().string(), Native().string(), NewMet().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(Native()), ReadBytes(expected));
}

TEST_F(CliTest, AnEmptyStoreDumpsAsAnEmptyArrayAndSavesAsAHeader) {
    // Overwrites the fixture's file with one that promises zero records. That is a valid input, so
    // both runs below must succeed.
    WriteBytes(NewMet(), NewMetBytes({}));
    const CliResult dump = Run({"dump", "--json", NewMet().string()});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(nlohmann::json::parse(dump.out), nlohmann::json::array());

    const CliResult merge = Run({"merge", "-o", Output().string(), NewMet().string()});
    ASSERT_EQ(merge.exitCode, 0) << merge.err;
    // With no records the native file is its header and nothing after it.
    EXPECT_EQ(ReadBytes(Output()).size(), sizeof(NativeHeader));
}

// ---- failures: status 1, and nothing written ----

struct FailureCase {
    // Shown in failure messages through PrintTo.
    const char* name;
    Args args;           // "@" stands for the scratch folder
    std::string errText; // must appear on standard error
    bool outputExists;   // an output file is there before the run and must stay as it was
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class CliFailureTest : public CliTest, public ::testing::WithParamInterface<FailureCase> {};

// Writes every broken input for every case, so the number of files in the folder is the same
// whichever case runs.
TEST_P(CliFailureTest, ExitsWithOneAndWritesNothing) {
    const FailureCase& c = GetParam();
#ifdef _WIN32
    if (std::string(c.name) == "ReadFailsAtSystemLevel")
        GTEST_SKIP() << "Windows has no /proc/self/mem; its read faults are tested in-process";
#endif
    // Inputs that only some cases use.
    Bytes unknown{0x13, 1, 0, 0, 0};
    // The added bytes are zeros, and the count says 1, so the length and the count are plausible.
    // What remains wrong is the first byte, 0x13.
    unknown.resize(5 + sizeof(OldMetRecord)); // long enough for a native header
    WriteBytes(Dir() / "unknown.met", unknown);
    WriteBytes(Dir() / "empty.met", Bytes{});
    // The header promises five records and three follow, so the file ends inside its records and
    // not inside its count.
    WriteBytes(Dir() / "truncated.met", NewMetBytes(NewRecords(), 5));
    // The version byte is followed by two of the four count bytes. No record can be reached,
    // unlike in truncated.met.
    WriteBytes(Dir() / "cut-count.met", Bytes{0x12, 3, 0});
    Bytes shortNative = ReadBytes(Native());
    shortNative.resize(20); // the signature, but not the whole header
    WriteBytes(Dir() / "short.rbk", shortNative);
    Bytes damaged = ReadBytes(Native());
    damaged[4] = 'X'; // "TallXoxRBK"
    // The same damaged bytes go out under two names. They lack the native signature, so the
    // message shows how the tool treats a file it cannot recognise by its content.
    WriteBytes(Dir() / "damaged.rbk", damaged);
    WriteBytes(Dir() / "damaged.bak", damaged);
    // A native file, which a merge replaces without a question.
    const Bytes before = NativeBytes({MakeRecord({.hash = HashFor(99), .uploaded = 3})});
    // Cases with an output in place show that a failed run keeps the earlier file. The others show
    // that it does not create one.
    if (c.outputExists)
        WriteBytes(Output(), before);

    // An argument that is exactly "@out" is replaced by the path of out.bin. Other names pass
    // unchanged and are looked up in the fixture folder, which also keeps the paths in the
    // expected messages short.
    Args args;
    for (const std::string& a : c.args)
        args.push_back(a == "@out" ? Output().string() : a);
    const CliResult r = Run(args);

    EXPECT_EQ(r.exitCode, 1);
    // Searched for and not compared as a whole, because some messages go on with a cause that the
    // system words in its own way.
    EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
    // Holds for info and dump as well: a dump of truncated.met must fail before it prints any of
    // the three records it could read.
    EXPECT_EQ(r.out, "");
    if (c.outputExists)
        EXPECT_EQ(ReadBytes(Output()), before);
    else
        EXPECT_FALSE(fs::exists(Output()));
    // No temporary file is left beside the output either.
    std::size_t entries = 0;
    // Looks at the fixture folder itself and does not descend, so the inputs in old/ and new/ and
    // the runner's files in scratch/ are not counted.
    for (const auto& e : fs::directory_iterator(Dir()))
        entries += e.is_regular_file() ? 1 : 0;
    // The eight are base.rbk and the seven files written above: unknown, empty, truncated,
    // cut-count, short, damaged.rbk and damaged.bak. A new input file in this test means raising
    // the number.
    EXPECT_EQ(entries, 8u + (c.outputExists ? 1u : 0u));
}

// Inputs that fail come after a good base.rbk in several cases, so a run that saved what it had
// merged so far would be caught. Cases that name another output still check that out.bin does not
// appear and that no stray file is left.
INSTANTIATE_TEST_SUITE_P(
    All, CliFailureTest,
    ::testing::Values(
        FailureCase{"MissingInput",
                    {"merge", "-o", "@out", "base.rbk", "missing.met"},
                    "ratiobooks-cli: missing.met: No such file or directory\n",
                    true},
        // A *.met whose first byte is no clients.met version is a damaged clients.met, as in
        // the window's import; a file of another name is read as a native file.
        FailureCase{"UnknownFirstByte",
                    {"merge", "-o", "@out", "base.rbk", "unknown.met"},
                    "File Error: Unknown Format:\nunknown.met \nratiobooks-cli: unknown.met: not "
                    "merged\n",
                    true},
        FailureCase{"EmptyInput",
                    {"export", "--format", "new", "-o", "@out", "empty.met"},
                    "File Error: Unknown Format:\nempty.met \nratiobooks-cli: empty.met: not "
                    "merged\n",
                    false},
        FailureCase{"DamagedNative",
                    {"merge", "-o", "@out", "base.rbk", "damaged.rbk"},
                    "File Error: Not a valid Tallnox RBK file\nratiobooks-cli: damaged.rbk: not "
                    "merged\n",
                    true},
        FailureCase{"DamagedNativeWithAnotherName",
                    {"merge", "-o", "@out", "damaged.bak"},
                    "File Error: Not a valid Tallnox RBK file\n",
                    false},
        FailureCase{"InputIsAFolder",
                    {"merge", "-o", "@out", "old"},
                    "File Error: Failed to open for reading to\nold\n Make sure no other app "
                    "use this file\n",
                    false},
        FailureCase{"TruncatedRecords",
                    {"merge", "-o", "@out", "base.rbk", "truncated.met"},
                    "ratiobooks-cli: truncated.met: the file ends inside its records: it holds 3 "
                    "of the 5 records its count promises (--keep-partial keeps those 3)\n",
                    true},
        FailureCase{"TruncatedCount",
                    {"export", "--format", "old", "-o", "@out", "cut-count.met"},
                    "File Error: Error while reading\nratiobooks-cli: cut-count.met: the file "
                    "ends inside its record count",
                    false},
        FailureCase{"ShortNativeHeaderEvenWithKeepPartial",
                    {"merge", "--keep-partial", "-o", "@out", "short.rbk"},
                    "File Error: Error while reading\n",
                    true},
        FailureCase{"OutputFolderMissing",
                    {"merge", "-o", "no/such/dir/out.rbk", "base.rbk"},
                    "File Error: Failed to open for writing to\nno/such/dir/out.rbk\n Make sure "
                    "no other app use this file\n",
                    false},
        // A path may start with a slash on every system; it is no option.
        FailureCase{"InputFromTheRoot",
                    {"merge", "-o", "@out", "base.rbk", "/no/such/clients.met"},
                    "ratiobooks-cli: /no/such/clients.met: No such file or directory\n",
                    true},
        FailureCase{"OutputIsAFolder",
                    {"export", "--format", "trusted", "-o", "old", "base.rbk"},
                    "File Error: Failed to open for writing to\nold\n",
                    false},
        // A read that fails at the system level raises the file layer's error.
        FailureCase{"ReadFailsAtSystemLevel",
                    {"merge", "-o", "@out", "base.rbk", "/proc/self/mem"},
                    "ratiobooks-cli: /proc/self/mem: reading failed: ",
                    true},
        FailureCase{"InfoOnMissingInput",
                    {"info", "missing.met"},
                    "ratiobooks-cli: missing.met: No such file or directory\n",
                    false},
        FailureCase{"DumpOnTruncatedInput",
                    {"dump", "--json", "truncated.met"},
                    "Error while reading",
                    false}),
    CaseName{});

// ---- a command-line tool's words: no window text for a missing input ----

TEST_F(CliTest, MissingInputIsReportedAsCommandLineToolsDo) {
    // The failure cases above search for a part of the text. Here the whole of standard error is
    // compared, so an added message in the window's wording would fail.
    const CliResult r = Run({"info", (Dir() / "nothing-here.met").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "ratiobooks-cli: " + (Dir() / "nothing-here.met").string() +
                  ": No such file or directory\n");
}

// ---- a truncated input with --keep-partial keeps the records before its end ----

TEST_F(CliTest, KeepPartialKeepsTheRecordsReadBeforeTheEnd) {
    // Claims five records, holds three.
    const fs::path truncated = Dir() / "new" / "clients.met";
    // Replaces the fixture's new/clients.met with the same three records under a count of five.
    WriteBytes(truncated, NewMetBytes(NewRecords(), 5));
    LibraryRun library;
    library.Merge(Native());
    library.Merge(truncated);
    // Merge has already asserted success, so a file that ends early counts as merged and carries
    // this mark as well. It confirms that the library took the path that --keep-partial is meant
    // to match.
    ASSERT_TRUE(library.last.EndedEarly());
    const fs::path expected = Dir() / "expected.rbk";
    ASSERT_TRUE(library.credits.files.SaveNative(expected.string()));

    const CliResult r = Run({"merge", "--keep-partial", "-o", Output().string(), Native().string(),
                             truncated.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "File Error: Error while reading\n"); // still reported
    EXPECT_EQ(ReadBytes(Output()), ReadBytes(expected));

    // The report shows the count of the file and the records read, as the window does.
    const CliResult info = Run({"info", "--keep-partial", truncated.string()});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // The first number is the count the header promises, the second is how many records were read.
    EXPECT_NE(info.out.find("Clients                    5 / 3\n"), std::string::npos) << info.out;
}

// ---- usage errors: status 2, nothing written ----

struct UsageCase {
    // Shown in failure messages through PrintTo.
    const char* name;
    Args args;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

// Status 2 tells a wrong command line from a run that failed on its files, which gives 1. The
// wording of the message is left open here; it only has to be there.
TEST_P(CliUsageTest, ExitsWithTwoAndWritesNothing) {
    Args args;
    for (const std::string& a : GetParam().args)
        args.push_back(a == "@out" ? Output().string() : a);
    const CliResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(Output()));
}

// The file t.met is not among those the fixture makes, yet the case must end with status 2. The
// clash of the two options therefore has to be noticed before the missing file is.
INSTANTIATE_TEST_SUITE_P(
    All, CliUsageTest,
    ::testing::Values(
        UsageCase{"NoCommand", {}}, UsageCase{"UnknownCommand", {"convert", "base.rbk"}},
        UsageCase{"MergeWithoutOutput", {"merge", "base.rbk"}},
        UsageCase{"MergeWithoutInput", {"merge", "-o", "@out"}},
        UsageCase{"ExportWithoutFormat", {"export", "-o", "@out", "base.rbk"}},
        UsageCase{"ExportUnknownFormat", {"export", "--format", "csv", "-o", "@out", "base.rbk"}},
        UsageCase{"UnknownOption", {"merge", "--frobnicate", "-o", "@out", "base.rbk"}},
        UsageCase{"TrustedAndNoTrusted",
                  {"merge", "--no-trusted", "--trusted", "t.met", "-o", "@out", "base.rbk"}},
        UsageCase{"OutputOnInfo", {"info", "-o", "@out", "base.rbk"}},
        UsageCase{"OptionBeforeCommand", {"--json", "info", "base.rbk"}}),
    CaseName{});

// ---- help and version ----

class CliHelpTest : public CliTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CliHelpTest, EveryCommandHasHelp) {
    Args args;
    // The empty parameter stands for the program's own help, so --help is then the only argument.
    // Passing an empty string along would make it a command name.
    if (std::string(GetParam()) != "")
        args.push_back(GetParam());
    args.push_back("--help");
    const CliResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0);
    // For the empty parameter this looks for "Usage: ratiobooks-cli " alone, for the others the
    // command must follow directly.
    EXPECT_NE(r.out.find("Usage: ratiobooks-cli " + std::string(GetParam())), std::string::npos)
        << r.out;
}

// No name generator is given, so GoogleTest numbers these cases. The parameters could not serve as
// names, as an empty name is not allowed.
INSTANTIATE_TEST_SUITE_P(All, CliHelpTest,
                         ::testing::Values("", "merge", "prune", "export", "info", "dump"));

// The version the windows show, from the one place it is written.
TEST_F(CliTest, VersionIsTheProgramsVersion) {
    const CliResult r = Run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // Compared in full, so nothing but this one line may go to standard output. The number comes
    // from kVersionText and needs no change here when the version moves.
    EXPECT_EQ(r.out, std::string("ratiobooks-cli ") + kVersionText + "\n");
}

TEST_F(CliTest, AnUnknownCommandIsNamed) {
    const CliResult r = Run({"convert", "base.rbk"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown command \"convert\""), std::string::npos) << r.err;
    // The argument parser's general complaint must not appear instead of the named command or
    // beside it, as a command was in fact given.
    EXPECT_EQ(r.err.find("A subcommand is required"), std::string::npos) << r.err;
}

// ---- dump and info ----

std::string Hex(const u8* bytes, std::size_t n) {
    // Gives two lower-case digits for each byte, high half first: 0xAB becomes 10 and 11, hence
    // "ab". The expected text is thus made without the tool's own formatting.
    std::ostringstream out;
    for (std::size_t i = 0; i < n; ++i) {
        static const char digits[] = "0123456789abcdef";
        out << digits[bytes[i] >> 4] << digits[bytes[i] & 15];
    }
    return out.str();
}

TEST_F(CliTest, DumpJsonGivesEveryRecordInStoreOrder) {
    LibraryRun library;
    for (const fs::path& p : {Native(), OldMet(), NewMet()})
        library.Merge(p);
    // ForEachRecord sets the order in which the dump must list the records, so the two are
    // compared index by index below.
    std::vector<CreditRecord> records;
    library.credits.store.ForEachRecord([&](const CreditRecord& r) { records.push_back(r); });
    ASSERT_EQ(records.size(), 5u);

    const CliResult r =
        Run({"dump", "--json", Native().string(), OldMet().string(), NewMet().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json dump = nlohmann::json::parse(r.out);
    ASSERT_TRUE(dump.is_array());
    // Has to be fatal: indexing a constant JSON array past its end is undefined, and the loop runs
    // to the number of library records.
    ASSERT_EQ(dump.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const CreditRecord& want = records[i];
        const nlohmann::json& got = dump[i];
        // The nine are the eight keys read below and lastSeenUtc, which is checked further down
        // for C and F. An added key fails here even though nothing else looks at it.
        EXPECT_EQ(got.size(), 9u);
        EXPECT_EQ(got.at("userHash").get<std::string>(), Hex(want.userHash.data(), 16));
        EXPECT_EQ(got.at("uploaded").get<std::uint64_t>(), UploadedTotal(want));
        EXPECT_EQ(got.at("downloaded").get<std::uint64_t>(), DownloadedTotal(want));
        EXPECT_EQ(got.at("lastSeen").get<std::uint32_t>(), want.lastSeen);
        EXPECT_EQ(got.at("reserved").get<std::uint16_t>(), want.reserved);
        EXPECT_EQ(got.at("tip").get<std::uint32_t>(), want.tip);
        EXPECT_EQ(got.at("suiSize").get<unsigned>(), want.suiSize);
        // A record without a block must give null and not 80 zero bytes. With a block all 80 bytes
        // are shown, also when suiSize is smaller, as for A with 60.
        if (HasSui(want.sui))
            EXPECT_EQ(got.at("sui").get<std::string>(), Hex(want.sui.data(), 80));
        else
            EXPECT_TRUE(got.at("sui").is_null());
    }

    // What the merge rule made of the overlapping hashes, checked without the library.
    std::map<std::string, nlohmann::json> byHash;
    // Sorted by hash, so the checks below do not depend on the order of the store.
    for (const auto& rec : dump)
        byHash[rec.at("userHash").get<std::string>()] = rec;
    const auto& a = byHash.at(Hex(kA.data(), 16)); // older record from new/: only its SUI block
    // The totals stay those of base.rbk, seen at 1000, because the record from new/ was last seen
    // at 500. Its upload total of 1 must not show.
    EXPECT_EQ(a.at("uploaded"), 100);
    EXPECT_EQ(a.at("reserved"), 3);
    EXPECT_EQ(a.at("suiSize"), 60);
    EXPECT_EQ(a.at("sui"), std::string(160, '1'));
    const auto& b = byHash.at(Hex(kB.data(), 16)); // newer totals from old/, TIP from trusted.met
    // 222 replaces 200 because 2000 is later than 1000, and the TIP goes from 7 to 9. The SUI
    // block still comes from base.rbk, as the old layout carries none and must not clear it.
    EXPECT_EQ(b.at("uploaded"), 222);
    EXPECT_EQ(b.at("tip"), 9);
    EXPECT_EQ(b.at("sui"), Hex(std::vector<u8>(80, 0xAB).data(), 80));
    const auto& c = byHash.at(Hex(kC.data(), 16));
    // The total from new/ wins with 6000 against 5000. Those 6000 seconds are one hour and forty
    // minutes, the time expected on the next line.
    EXPECT_EQ(c.at("uploaded"), 1ull << 40);
    EXPECT_EQ(c.at("lastSeenUtc"), "1970-01-01T01:40:00Z");
    const auto& f = byHash.at(Hex(kF.data(), 16));
    // Needs an exact integer on both the writing and the reading side. A double would round 2^63 +
    // 1 to 2^63.
    EXPECT_EQ(f.at("uploaded").get<std::uint64_t>(), (1ull << 63) + 1);
    EXPECT_EQ(f.at("downloaded").get<std::uint64_t>(), ~0ull);
    EXPECT_EQ(f.at("lastSeen"), 4294967295u);
    // The largest unsigned 32-bit time. Taken as signed it would be -1 and show a date in 1969.
    EXPECT_EQ(f.at("lastSeenUtc"), "2106-02-07T06:28:15Z");
    EXPECT_EQ(f.at("reserved"), 65535);
}

TEST_F(CliTest, DumpTextGivesOneLinePerRecord) {
    // The file lists the de ad record first, while the expected output has it second. The dump
    // therefore has to follow the store and not the file.
    WriteBytes(NewMet(), NewMetBytes({MakeRecord({.hash = HashOf({0xDE, 0xAD}),
                                                  .uploaded = (1ull << 32) + 7,
                                                  .downloaded = 9,
                                                  .lastSeen = 1700000000,
                                                  .reserved = 2,
                                                  .suiSize = 1,
                                                  .suiFill = 0x0F}),
                                      MakeRecord({.hash = HashOf({1}), .uploaded = 1})}));
    const CliResult r = Run({"dump", NewMet().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The upload total is 4294967296 + 7, past the 32-bit range. The zeros after "sui=" only hold
    // the place of the digits filled in below.
    const std::string dead = "userHash=dead0000000000000000000000000000 uploaded=4294967303 "
                             "downloaded=9 lastSeen=1700000000 lastSeenUtc=2023-11-14T22:13:20Z "
                             "reserved=2 tip=0 suiSize=1 sui=" +
                             std::string(160, '0') + "\n";
    const std::string one = "userHash=01000000000000000000000000000000 uploaded=1 downloaded=0 "
                            "lastSeen=0 lastSeenUtc=1970-01-01T00:00:00Z reserved=0 tip=0 "
                            "suiSize=0 sui=none\n";
    // Hash 01 00 .. lands in a lower bucket than de ad 00 ..; every byte of 0x0F shows as "0f".
    std::string dead0f = dead;
    // Replaces two digits at a time, so the length stays the same and the loop meets the line end
    // after 80 steps. The search cannot stop at "suiSize=", as that has no "=" after "sui".
    for (std::size_t i = dead0f.find("sui=") + 4; dead0f[i] != '\n'; i += 2)
        dead0f.replace(i, 2, "0f");
    EXPECT_EQ(r.out, one + dead0f);
}

TEST_F(CliTest, InfoShowsTheWindowsReport) {
    // new/ comes last because the import section describes the latest clients.met. The sections at
    // the end cover the two clients.met inputs and not base.rbk. In the section for old/, the
    // empty record counts as not seen for 150 days and not as one without transfers, which makes
    // three.
    const CliResult r = Run({"info", Native().string(), OldMet().string(), NewMet().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Store: A, B, C, D, F; SUI on A and B; TIP on B. Last import (new/): A takes its SUI block,
    // C its newer totals, F is new.
    EXPECT_EQ(r.out, "Credit File Info\n"
                     "---------------------------\n"
                     "Number of Clients              5\n"
                     "Clients with SUI               2\n"
                     "Clients with TIP               1\n"
                     "\n"
                     "Import Info\n"
                     "---------------------------\n"
                     "Clients                        3\n"
                     "Clients with SUI               1\n"
                     "Clients with TIP               0\n"
                     "Empty Clients                  0\n"
                     "New Clients                    1\n"
                     "Updated Clients                2\n"
                     "\n"
                     "Merge\n"
                     "---------------------------\n"
                     "Lowered Clients                0\n"
                     "\n"
                     "Peers Would Drop\n"
                     "---------------------------\n"
                     "eMule would drop               4\n"
                     "  not seen 150 days            4\n"
                     "  no transfers                 0\n"
                     "aMule would drop               4\n"
                     "  not seen 150 days            4\n"
                     "  no transfers                 0\n"
                     "\n"
                     "Secure Identification\n"
                     "---------------------------\n"
                     "SUI size over 80               0\n"
                     "No SUI, with credit            1\n" +
                         PeerMessages::NoSuiSentence(1) +
                         "\n"
                         "\n"
                         // Each input as the peers would load it: aMule reads no old layout.
                         "Peers Would Drop from " +
                         OldMet().string() +
                         "\n"
                         "---------------------------\n"
                         "eMule would drop               3\n"
                         "  not seen 150 days            3\n"
                         "  no transfers                 0\n"
                         "  duplicates                   0\n"
                         "aMule would drop               3\n"
                         "  old layout                   3\n"
                         "\n"
                         "Peers Would Drop from " +
                         NewMet().string() +
                         "\n"
                         "---------------------------\n"
                         "eMule would drop               2\n"
                         "  not seen 150 days            2\n"
                         "  no transfers                 0\n"
                         "  duplicates                   0\n"
                         "aMule would drop               2\n"
                         "  not seen 150 days            2\n"
                         "  no transfers                 0\n"
                         "  duplicates                   0\n");
}

TEST_F(CliTest, InfoJsonGivesTheCounters) {
    // The last clients.met is the old one: B updated, D new, one empty, TIP on B.
    const CliResult r =
        Run({"info", "--json", Native().string(), NewMet().string(), OldMet().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    nlohmann::json info = nlohmann::json::parse(r.out);
    // Three inputs were given, but the native one gets no entry. The check is fatal because
    // indexing a changeable JSON array past its end would quietly add entries.
    ASSERT_EQ(info["inputs"].size(), 2u);
    EXPECT_EQ(info["inputs"][0]["input"], NewMet().string());
    EXPECT_EQ(info["inputs"][1]["input"], OldMet().string());
    // The paths hold a random folder name. Once checked, they are replaced by fixed words so that
    // the whole object can be compared with a literal.
    info["inputs"][0]["input"] = "new";
    info["inputs"][1]["input"] = "old";
    // Comparing the whole object makes an added, lost or renamed key fail. For the old input aMule
    // refuses the entire list, so dropped is 3 while the counts by reason stay 0 and wholeList
    // names the cause. importWithTip is 1 for B; the empty record's TIP of 5 is not counted.
    EXPECT_EQ(info, nlohmann::json::parse(R"({
        "creditFileInfo": {"clientCount": 5, "clientsWithSui": 2, "clientsWithTip": 1},
        "importInfo": {"importTotal": 3, "importRead": 3, "importWithSui": 0, "importWithTip": 1,
                       "importEmpty": 1, "importNew": 1, "importUpdated": 1},
        "merge": {"loweredClients": 0},
        "peerDrops": {
            "eMule": {"dropped": 4, "expired": 4, "noTransfer": 0, "duplicates": 0,
                      "wholeList": null},
            "aMule": {"dropped": 4, "expired": 4, "noTransfer": 0, "duplicates": 0,
                      "wholeList": null}},
        "secureIdent": {"suiSizeOver80": 0, "withoutSui": 1},
        "inputs": [
            {"input": "new", "peerDrops": {
                "eMule": {"dropped": 2, "expired": 2, "noTransfer": 0, "duplicates": 0,
                          "wholeList": null},
                "aMule": {"dropped": 2, "expired": 2, "noTransfer": 0, "duplicates": 0,
                          "wholeList": null}}},
            {"input": "old", "peerDrops": {
                "eMule": {"dropped": 3, "expired": 3, "noTransfer": 0, "duplicates": 0,
                          "wholeList": null},
                "aMule": {"dropped": 3, "expired": 0, "noTransfer": 0, "duplicates": 0,
                          "wholeList": "unreadLayout"}}}]})"));
}

// A bare file name is looked up, with its trusted.met, in the current folder.
TEST_F(CliTest, BareFileNameTakesTheTrustedMetOfTheCurrentFolder) {
    // Calls the runner directly because Run would set the main fixture folder as the current one,
    // and that holds no clients.met.
    const CliResult r = RunCli({"info", "--json", "clients.met"}, (Dir() / "old").string(),
                               (Dir() / "scratch").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The one TIP is B's 9. A count of 0 would mean that a name without a folder part had lost the
    // way to the file beside it.
    EXPECT_EQ(nlohmann::json::parse(r.out)["importInfo"]["importWithTip"], 1);
}

// ---- progress ----

TEST_F(CliTest, ShowsProgressOnATerminal) {
    // Progress is shown on a terminal only, so this run needs one in place of the captured streams
    // that Run uses.
    const CliResult r = RunCliOnTerminal({"merge", "-o", Output().string(), OldMet().string()},
                                         Dir().string(), (Dir() / "scratch").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
#ifdef _WIN32
    // The pseudo console passes the text on in its own control sequences. Wine 8 does not give
    // its pseudo console to the child at all.
    if (r.err.empty())
        GTEST_SKIP() << "the pseudo console did not reach the child";
    // The carriage return is not looked for here, since the console may express the same move in a
    // control sequence.
    EXPECT_NE(r.err.find("reading clients.met: 3 / 3"), std::string::npos) << r.err;
#else
    // The carriage return takes the cursor back to the start of the line, so each step overwrites
    // the one before. The 3 includes the empty record, as progress counts what is read and not
    // what is kept.
    EXPECT_NE(r.err.find("\rreading clients.met: 3 / 3"), std::string::npos) << r.err;
#endif
    EXPECT_TRUE(fs::exists(Output()));
}

// ---- trusted.met ----

// A trusted.met that is there but cannot be opened must not cost the TIP values in silence.
TEST_F(CliTest, AHeldTrustedMetFailsTheRunUnlessNoTrustedIsGiven) {
    // Held until the end of the test, so the second run below also meets the locked file and
    // succeeds because it does not need it.
    OtherProcessLock holder((Dir() / "old" / "trusted.met").string());
    // If the lock were not in place, the first run would simply succeed and its failure would say
    // nothing about the tool, so the test stops here.
    ASSERT_TRUE(holder.Locked());
    const CliResult r =
        Run({"export", "--format", "trusted", "-o", Output().string(), OldMet().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ratiobooks-cli: " + OldMet().string() +
                         ": its trusted.met cannot be "
                         "opened: " +
                         (Dir() / "old" / "trusted.met").string()),
              std::string::npos)
        << r.err;
    // The message must also tell the user the way to go on without the TIP values.
    EXPECT_NE(r.err.find("--no-trusted"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Output()));

    const CliResult without = Run({"export", "--no-trusted", "--format", "trusted", "-o",
                                   Output().string(), OldMet().string()});
    ASSERT_EQ(without.exitCode, 0) << without.err;
    // Two zeros for the two records kept. As both are equal, the order of the store does not
    // matter here.
    EXPECT_EQ(ReadBytes(Output()), TrustedBytes({0, 0})) << "B and D, without their TIP values";
}

// An old-layout input with no trusted.met to take its TIP values from goes on, but not in silence:
// an exported trusted.met would hold zeros.
TEST_F(CliTest, AnOldLayoutInputWithoutATrustedMetWarnsThatItsTipValuesAreZero) {
    const std::string warning =
        "ratiobooks-cli: warning: " + OldMet().string() +
        ": an old-layout clients.met without a trusted.met (none beside it, and no --trusted): "
        "its TIP values are 0\n";
    // The same arguments are used before and after trusted.met is removed, so that file is the one
    // difference between a silent run and the warning.
    const Args info = {"info", OldMet().string()};
    EXPECT_EQ(Run(info).err, "") << "with its trusted.met beside it";

    fs::remove(Dir() / "old" / "trusted.met");
    const CliResult r = Run(info);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, warning);
    // With --no-trusted the zeros are the user's own choice, so no warning is due although the
    // file is still gone.
    EXPECT_EQ(Run({"info", "--no-trusted", OldMet().string()}).err, "") << "asked for";
    EXPECT_EQ(Run({"info", NewMet().string()}).err, "") << "the new layout has no TIP values";
}

TEST_F(CliTest, TrustedNamesATrustedMetThatLiesElsewhere) {
    // Neither the folder nor the name is the usual one, so the tool can find the file only through
    // --trusted.
    const fs::path elsewhere = Dir() / "tips.dat";
    fs::rename(Dir() / "old" / "trusted.met", elsewhere);
    // A decoy: if the file beside clients.met were read in place of the named one, both records
    // would come out with a TIP of 1.
    WriteBytes(Dir() / "old" / "trusted.met", TrustedBytes({1, 1, 1})); // beside, not named

    YesPrompts yes(true);
    CCreditCollection credits(yes);
    // LibraryRun does not fit here, because its Merge leaves the library to take the trusted.met
    // beside the input. This call names the file.
    ASSERT_TRUE(credits.files.ImportMetFrom(OldMet().string(), elsewhere.string()));
    const fs::path expected = Dir() / "expected.met";
    ASSERT_TRUE(credits.files.ExportTrusted(expected.string()));

    const CliResult r = Run({"export", "--trusted", elsewhere.string(), "--format", "trusted", "-o",
                             Output().string(), OldMet().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(Output()), ReadBytes(expected));
    const Bytes written = ReadBytes(Output());
    // Two values of four bytes each. The check is fatal because the next line reads byte 4.
    ASSERT_EQ(written.size(), 8u);
    // The lowest byte of each value comes first, so bytes 0 and 4 hold the whole of such small
    // numbers. They are sorted because the order of B and D in the store is not the point; the
    // decoy would have given 1 and 1.
    std::vector<u8> firstBytes = {written[0], written[4]};
    std::sort(firstBytes.begin(), firstBytes.end());
    EXPECT_EQ(firstBytes, (std::vector<u8>{0, 9})) << "B's TIP from the file named, D's none";

    const CliResult missing = Run({"export", "--trusted", (Dir() / "none.met").string(), "--format",
                                   "trusted", "-o", Output().string(), OldMet().string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
}

// One file of TIP values belongs to one clients.met: a second old-layout input is refused.
TEST_F(CliTest, TrustedPairsWithOneOldLayoutInputOnly) {
    const fs::path second = Dir() / "second.met";
    // A valid old-layout file, so the refusal can only come from the pairing and not from its
    // contents.
    WriteBytes(second, OldMetBytes({MakeRecord({.hash = kF, .uploaded = 5})}));
    const CliResult r =
        Run({"merge", "--trusted", (Dir() / "old" / "trusted.met").string(), "-o",
             Output().string(), OldMet().string(), NewMet().string(), second.string()});
    EXPECT_EQ(r.exitCode, 1);
    // The message has to name second.met. The new-layout file between the two is passed over, as
    // it takes no TIP values and does not count towards the pairing.
    EXPECT_NE(r.err.find("ratiobooks-cli: " + second.string() +
                         ": --trusted pairs with one old-layout clients.met"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(Output()));
}

// ---- the system's cause of a failed open ----

TEST_F(CliTest, AFailedOpenGivesTheSystemsCauseOnALineOfItsOwn) {
    const std::string usual = "File Error: Failed to open for writing to\nno/such/dir/out.rbk\n"
                              " Make sure no other app use this file\n";
    const CliResult r = Run({"merge", "-o", "no/such/dir/out.rbk", Native().string()});
    EXPECT_EQ(r.exitCode, 1);
    const auto at = r.err.find(usual);
    // Fatal, because the position is used in the arithmetic below, which means nothing when the
    // text was not found.
    ASSERT_NE(at, std::string::npos) << r.err;
    // Cuts out the line that follows the usual text, from its end up to the next line break.
    const std::string cause =
        r.err.substr(at + usual.size(), r.err.find('\n', at + usual.size()) - (at + usual.size()));
    // The wording differs between systems, so the test asks for some text and, on the next line,
    // that it is not already the tool's own closing message.
    EXPECT_FALSE(cause.empty()) << r.err;
    EXPECT_EQ(cause.find("ratiobooks-cli"), std::string::npos) << "a line of the box, not after it";
}

// ---- info with a value wider than its column ----

TEST_F(CliTest, InfoWidensTheValueColumnForALongValue) {
    const fs::path truncated = Dir() / "new" / "clients.met";
    // The count fits in an unsigned 32-bit field but not in a signed one, whose limit is
    // 2147483647. Three records follow, so the report has to show "4000000000 / 3", far wider than
    // the usual value.
    WriteBytes(truncated, NewMetBytes(NewRecords(), 4000000000));
    const CliResult r = Run({"info", "--keep-partial", truncated.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::size_t width = 0;
    bool sawClients = false;
    while (std::getline(lines, line)) {
        // Value lines are told from the rest by the digit they end with. The cast is needed
        // because isdigit is undefined for a negative char, which a byte above 0x7F can be.
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line.back())))
            continue; // headings, rules and the blank line
        // The first value line sets the width, and the later ones must match it, whatever the
        // width turns out to be.
        if (width == 0)
            width = line.size();
        EXPECT_EQ(line.size(), width) << "every value ends in the same column: " << line;
        // The second condition leaves out "Clients with SUI" and "Clients with TIP", which begin
        // with the same word.
        if (line.starts_with("Clients ") && !line.starts_with("Clients with")) {
            sawClients = true;
            EXPECT_TRUE(line.ends_with(" 4000000000 / 3")) << line;
        }
    }
    // Without this the test would pass on an empty report, as the checks in the loop would not
    // run.
    EXPECT_TRUE(sawClients) << r.out;
}

#ifndef _WIN32
// ---- standard input and pipes, read once ----

class CliStandardInputTest : public CliTest {
  protected:
    // Like Run, with the same folders, but the caller also decides what standard input holds and
    // how much memory the tool may use.
    CliResult RunWith(const Args& args, const CliInput& input) {
        return RunCliWith(args, Dir().string(), (Dir() / "scratch").string(), input);
    }
};

TEST_F(CliStandardInputTest, APipeIsReadOnceUnderEitherName) {
    // The dump of the ordinary file is the measure: reading the same bytes through a pipe must
    // give the same text.
    const CliResult fromFile = Run({"dump", "--json", NewMet().string()});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    CliInput input;
    const Bytes met = ReadBytes(NewMet());
    input.stdinBytes.assign(met.begin(), met.end());
    // A pipe cannot be rewound, so bytes looked at to recognise the format must still be there for
    // the reader. Each name gets a run of its own with the full input.
    for (const char* name : {"-", "/dev/stdin"}) {
        SCOPED_TRACE(name);
        const CliResult r = RunWith({"dump", "--json", name}, input);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, fromFile.out);
    }
}

TEST_F(CliStandardInputTest, ANativeFileAndAnOldLayoutWithItsTrustedMetComeThroughAPipe) {
    CliInput native;
    const Bytes rbk = ReadBytes(Native());
    native.stdinBytes.assign(rbk.begin(), rbk.end());
    // A pipe has no file name to go by, so the native format has to be recognised from the bytes.
    const CliResult merged = RunWith({"merge", "-o", Output().string(), "-"}, native);
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    const fs::path expected = Dir() / "expected.rbk";
    // Here the tool itself makes the expected file from the input on disk, so the one difference
    // between the two runs is the pipe.
    ASSERT_EQ(Run({"merge", "-o", expected.string(), Native().string()}).exitCode, 0);
    EXPECT_EQ(ReadBytes(Output()), ReadBytes(expected));

    CliInput old;
    const Bytes met = ReadBytes(OldMet());
    old.stdinBytes.assign(met.begin(), met.end());
    // Standard input has no folder in which a trusted.met could lie, so the file is named with
    // --trusted.
    const CliResult info = RunWith(
        {"info", "--json", "--trusted", (Dir() / "old" / "trusted.met").string(), "-"}, old);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["importInfo"]["importWithTip"], 1);
}

TEST_F(CliStandardInputTest, StandardInputCanBeGivenOnlyOnce) {
    // The two names mean the same stream, and a second read would find it at its end. This is
    // status 2, an error in the command line and not in the input.
    const CliResult r = RunWith({"dump", "-", "/dev/stdin"}, CliInput{});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("only once"), std::string::npos) << r.err;
}

// A memory cap leaves AddressSanitizer too little address space for its shadow memory.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ADDRESS_SANITIZER() GTEST_SKIP() << "AddressSanitizer needs more address space than the cap leaves"
#else
// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test itself.
#define SKIP_UNDER_ADDRESS_SANITIZER() (void)0
#endif

// Input without end, more than memory holds: a plain failure, not a crash or a library's text.
TEST_F(CliStandardInputTest, RunningOutOfMemoryIsAPlainFailure) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    // A clients.met as far as its first byte tells, and then a gigabyte (a sparse file).
    const fs::path huge = Dir() / "huge.met";
    {
        // The inner block closes the stream, so the byte is on disk before the file is resized.
        std::ofstream out(huge, std::ios::binary);
        out.put(0x12);
    }
    // Grows the file to 1 GiB without writing it out. The new bytes read as zeros.
    fs::resize_file(huge, std::uintmax_t{1} << 30);
    CliInput endless;
    endless.stdinFile = huge.string();
    // 512 MiB, half the size of the file, so the input cannot be held in full.
    endless.memoryLimit = std::size_t{512} << 20;
    const CliResult r = RunWith({"info", "-"}, endless);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ratiobooks-cli: standard input: out of memory"), std::string::npos)
        << r.err;
    // The exception's own text must not reach the user in place of the tool's message or beside
    // it.
    EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
}

// What is no credit file is known by its first bytes and read no further: endless zeros end
// at once, within a memory cap far below what reading them all would take.
TEST_F(CliStandardInputTest, InputThatIsNoCreditFileIsReadNoFurtherThanItsFirstBytes) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    CliInput zeros;
    // This device gives zeros without end, so a tool that tried to read it through would not
    // finish before it hit the cap.
    zeros.stdinFile = "/dev/zero";
    zeros.memoryLimit = std::size_t{256} << 20;
    const CliResult r = RunWith({"info", "-"}, zeros);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Failing with status 1 is not enough, since running into the cap gives the same status. The
    // absence of this text shows that reading stopped early.
    EXPECT_EQ(r.err.find("out of memory"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("standard input"), std::string::npos) << r.err;
}

// The bytes on standard input are a valid clients.met, so the refusal is about where "-" stands
// and not about what it would deliver.
TEST_F(CliStandardInputTest, TrustedTakesAFileNotStandardInput) {
    CliInput old;
    const Bytes met = ReadBytes(OldMet());
    old.stdinBytes.assign(met.begin(), met.end());
    const CliResult r = RunWith({"info", "--trusted", "-", OldMet().string()}, old);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "ratiobooks-cli: --trusted takes a file; standard input is not read there\n");
}

// A pipe in trusted.met's place is refused at once, like any file that cannot be opened.
TEST_F(CliStandardInputTest, AFifoInPlaceOfTrustedMetFailsWithoutWaiting) {
    fs::remove(Dir() / "old" / "trusted.met");
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((Dir() / "old" / "trusted.met").c_str(), 0600), 0);
    const CliResult r = Run({"info", OldMet().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("its trusted.met cannot be opened"), std::string::npos) << r.err;
}
#endif

} // namespace
