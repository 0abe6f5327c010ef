// prune, which writes the merged store without the records the peers drop or cannot take, and
// dump's order: sorted by a column of the clients view, reversed, cut to a number of records.

#include "CaseName.h"
#include "CliRunner.h"
#include "CreditFileBytes.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

// A store of five clients, told apart by the first byte of their user hash, which the suites below
// prune or sort. Each suite derives from this fixture, so each case works on a folder and a store
// of its own.
class CliPruneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // RunCli creates its capture files in this folder but not the folder itself, so it has to
        // exist before the first Run.
        fs::create_directories(Dir() / "scratch");
        // One day before now, so these records are recent whenever the test runs; a fixed time
        // would age until --expired removed them too. The other records use 1, one second after
        // the epoch.
        const auto fresh = static_cast<std::uint32_t>(std::time(nullptr) - 86'400);
        // The prune cases rest on these values: bb and ee are expired, cc and ee have no
        // transfers, dd alone is damaged, and aa meets no rule. Changing a record means going
        // through the three case tables again.
        WriteBytes(Input(), NewMetBytes({
                                MakeRecord({.hash = HashOf({0xaa}), .uploaded = 5,
                                            .downloaded = 9, .lastSeen = fresh, .suiSize = 76,
                                            .suiFill = 1}),
                                MakeRecord({.hash = HashOf({0xbb}), .uploaded = 50, .lastSeen = 1}),
                                MakeRecord({.hash = HashOf({0xcc}), .lastSeen = fresh}),
                                MakeRecord({.hash = HashOf({0xdd}), .uploaded = 7,
                                            .lastSeen = fresh, .suiSize = 90, .suiFill = 2}),
                                MakeRecord({.hash = HashOf({0xee}), .lastSeen = 1}),
                            }));
    }
    fs::path Dir() const { return folder.Path(); }
    std::string Input() const { return (Dir() / "clients.met").string(); }
    std::string Output() const { return (Dir() / "pruned.rbk").string(); }
    CliResult Run(const Args& args) const {
        return RunCli(args, Dir().string(), (Dir() / "scratch").string());
    }
    // The first byte of each user hash that `dump` prints of `file`, in its order.
    std::vector<std::string> Dumped(const Args& options, const std::string& file) const {
        // The options go before the file, and --json makes the output parseable, so a failed run
        // also fails the test in the parser.
        Args args = {"dump", "--json"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(file);
        const CliResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> firsts;
        for (const auto& record : nlohmann::json::parse(r.out))
            firsts.push_back(record["userHash"].get<std::string>().substr(0, 2));
        return firsts;
    }

    TempDir folder;
};

struct PruneCase {
    const char* name;
    Args rules;
    // Named without regard to order; the test takes them out of the order that the input itself is
    // dumped in.
    std::vector<std::string> removed; // first hash bytes
    // Compared with the whole of standard error, so one more warning fails the case.
    const char* note;
};

class CliPruneRuleTest : public CliPruneTest, public ::testing::WithParamInterface<PruneCase> {};

// The expected list comes from a plain dump of the input less the removed hashes, so the test
// needs no knowledge of the store order. For --expired that leaves aa, cc and dd, in whatever
// order the input gave them.
TEST_P(CliPruneRuleTest, WritesTheOthersInTheirOrder) {
    const PruneCase& c = GetParam();
    Args args = {"prune", "-o", Output()};
    args.insert(args.end(), c.rules.begin(), c.rules.end());
    args.push_back(Input());
    const CliResult r = Run(args);
    // Fatal, because the dump of the output below means nothing if no file was written.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, c.note);
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(IsNativeFile(Output()));

    std::vector<std::string> expected;
    for (const std::string& first : Dumped({}, Input()))
        if (std::find(c.removed.begin(), c.removed.end(), first) == c.removed.end())
            expected.push_back(first);
    EXPECT_EQ(Dumped({}, Output()), expected);
}

// In EveryRule the removals of the single rules add up to five, but ee falls under two of them and
// is counted once, which gives 4.
const PruneCase kPruneCases[] = {
    {"Expired", {"--expired"}, {"bb", "ee"}, "ratiobooks-cli: removed 2 of 5 clients\n"},
    {"NoTransfers", {"--no-transfers"}, {"cc", "ee"}, "ratiobooks-cli: removed 2 of 5 clients\n"},
    {"Damaged", {"--damaged"}, {"dd"}, "ratiobooks-cli: removed 1 of 5 clients\n"},
    {"EveryRule",
     {"--expired", "--no-transfers", "--damaged"},
     {"bb", "cc", "dd", "ee"},
     "ratiobooks-cli: removed 4 of 5 clients\n"},
};

INSTANTIATE_TEST_SUITE_P(Rules, CliPruneRuleTest, ::testing::ValuesIn(kPruneCases), CaseName());

TEST_F(CliPruneTest, WritesOnlyANativeFileAsMergeDoes) {
    // In a folder of its own, because the fixture's input is also named clients.met. Here the file
    // cannot exist beforehand, so its absence afterwards shows that nothing was written.
    const std::string peerFile = (Dir() / "out" / "clients.met").string();
    fs::create_directories(Dir() / "out");
    const CliResult r = Run({"prune", "--expired", "-o", peerFile, Input()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("prune writes only native .rbk files"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(peerFile));
}

struct UsageCase {
    const char* name;
    // Without the input file, which the test appends, so that the options are the only thing
    // wrong.
    Args args;
};

class CliPruneUsageTest : public CliPruneTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliPruneUsageTest, ExitsWithTwoAndWritesNothing) {
    Args args = GetParam().args;
    args.push_back(Input());
    const CliResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(r.out, "");
    // The tool runs in Dir(), so the relative pruned.rbk of the first case is this same path.
    EXPECT_FALSE(fs::exists(Output()));
}

const UsageCase kUsageCases[] = {
    {"PruneWithoutARule", {"prune", "-o", "pruned.rbk"}},
    {"PruneWithoutOutput", {"prune", "--expired"}},
    {"DumpByAnUnknownColumn", {"dump", "--sort", "size"}},
    {"DumpWithALimitThatIsNoNumber", {"dump", "--limit", "many"}},
};

INSTANTIATE_TEST_SUITE_P(Usage, CliPruneUsageTest, ::testing::ValuesIn(kUsageCases), CaseName());

struct OrderCase {
    const char* name;
    Args options;
    std::vector<std::string> firsts; // empty: the store order
    // When set, firsts is ignored. When clear, firsts is compared as it stands, so an empty list
    // means that no record is printed, as in NoneAtAll.
    bool reversedStoreOrder;
};

class CliDumpOrderTest : public CliPruneTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CliDumpOrderTest, PrintsTheRecordsInTheOrderAsked) {
    const OrderCase& c = GetParam();
    std::vector<std::string> expected = c.firsts;
    if (c.reversedStoreOrder) {
        expected = Dumped({}, Input());
        std::reverse(expected.begin(), expected.end());
    }
    EXPECT_EQ(Dumped(c.options, Input()), expected);
}

// By uploaded the records hold cc 0, ee 0, aa 5, dd 7 and bb 50, so a limit of 3 leaves cc, ee and
// aa. Reversed with a limit of 1 it gives bb, which shows that the cut comes after the reversal.
const OrderCase kOrderCases[] = {
    {"ByHash", {"--sort", "hash"}, {"aa", "bb", "cc", "dd", "ee"}, false},
    {"ByHashReversed", {"--sort", "hash", "--reverse"}, {"ee", "dd", "cc", "bb", "aa"}, false},
    {"ByUploadedAtMostThree", {"--sort", "uploaded", "--limit", "3"}, {"cc", "ee", "aa"}, false},
    {"MostUploadedFirst", {"--sort", "uploaded", "--reverse", "--limit", "1"}, {"bb"}, false},
    {"ByVerdict", {"--sort", "verdict"}, {"aa", "bb", "ee", "cc", "dd"}, false},
    {"NoneAtAll", {"--sort", "tip", "--limit", "0"}, {}, false},
    {"StoreOrderReversed", {"--reverse"}, {}, true},
};

INSTANTIATE_TEST_SUITE_P(Orders, CliDumpOrderTest, ::testing::ValuesIn(kOrderCases), CaseName());

} // namespace
