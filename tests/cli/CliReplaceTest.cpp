// ratiobooks-cli and the files its outputs replace: a clients.met with more credit than the
// collection, the copy kept of a peer's own file, the native files merge alone writes, and the
// merges that leave a record with less credit.

#include "CliRunner.h"
#include "CreditFileBytes.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<u8>;

// Above 2'147'483'647, so a total squeezed into a signed 32-bit number on the way would show up.
constexpr std::uint64_t kLarge = 2'900'000'000ull; // what a peer that lost its file had

// The tool runs in the folder that holds the test's files, so a test can name them either
// relatively, like in.rbk, or by the full path that dir / name gives. Messages repeat the output
// as it was given, which is why the outputs checked in messages are passed in full.
class CliReplaceTest : public ::testing::Test {
  protected:
    // RunCli opens its capture files in scratch and fails if the folder is not there.
    void SetUp() override { fs::create_directories(dir / "scratch"); }
    CliResult Run(const std::vector<std::string>& args) {
        return RunCli(args, dir.Path(), dir / "scratch");
    }
    // The files beside `name` whose names start with it and go on.
    std::vector<std::string> CopiesOf(const std::string& name) const {
        // The name itself is left out, so an empty result means that nothing was kept beside the
        // file.
        std::vector<std::string> copies;
        for (const std::string& entry : dir.Entries())
            if (entry.starts_with(name) && entry != name)
                copies.push_back(entry);
        return copies;
    }

    TempDir dir;
};

// Runs the same export twice, first without and then with --force, so that the flag alone accounts
// for the different outcome.
TEST_F(CliReplaceTest, AClientsMetWithCreditTheCollectionLacksIsReplacedOnlyWhenForced) {
    // The target holds A as the collection does, B with more credit and C the collection lacks.
    const std::string target = dir / "clients29b.met";
    // Against the collection, hash 2 has 2'900'000'000 uploaded instead of 1 and hash 3 is missing
    // there, which makes the 2 clients of the message. Hash 1 is equal, and the default record at
    // the end adds nothing to the count.
    const Bytes before = NewMetBytes(
        {MakeRecord({.hash = HashFor(1), .uploaded = 100, .lastSeen = 10}),
         MakeRecord({.hash = HashFor(2), .uploaded = kLarge, .lastSeen = 10}),
         MakeRecord({.hash = HashFor(3), .downloaded = 1, .lastSeen = 10}), CreditRecord{}});
    WriteBytes(target, before);
    // Hash 2 is newer here, 20 against 10, and still the export is refused: a later last-seen time
    // does not make up for the smaller total.
    WriteBytes(dir / "in.met",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 100, .lastSeen = 10}),
                            MakeRecord({.hash = HashFor(2), .uploaded = 1, .lastSeen = 20})}));

    const CliResult refused = Run({"export", "--format", "new", "-o", target, "in.met"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "ratiobooks-cli: " + target +
                               ": holds 2 clients that are not in the collection, or more credit "
                               "for them; nothing written (--force replaces it)\n");
    // Compared byte for byte, since a refusal must leave the target as it was and not merely
    // readable.
    EXPECT_EQ(ReadBytes(target), before);

    const CliResult forced = Run({"export", "--force", "--format", "new", "-o", target, "in.met"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // A header of 5 bytes and two records of 119, 243 bytes in all. Hash 3 is gone, so forcing
    // replaces the target and does not merge into it.
    EXPECT_EQ(ReadBytes(target).size(), 5u + 2 * 119);
}

// The collection has 9 uploaded where the peer's file has 5, so no credit is lost and the export
// goes through without --force. The copy is made even so.
TEST_F(CliReplaceTest, APeersOwnFileIsCopiedBesideItBeforeEachReplacement) {
    const Bytes clients = NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 5})});
    const Bytes trusted = TrustedBytes({7});
    WriteBytes(dir / "clients.met", clients);
    WriteBytes(dir / "trusted.met", trusted);
    WriteBytes(dir / "in.rbk",
               NativeBytes({MakeRecord({.hash = HashFor(1), .uploaded = 9, .lastSeen = 9})}));

    const CliResult r = Run({"export", "--format", "new", "-o", dir / "clients.met", "in.rbk"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto copies = CopiesOf("clients.met");
    // Fatal, because copies[0] is read next.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].starts_with("clients.met.replaced-")) << copies[0];
    EXPECT_EQ(ReadBytes(dir / copies[0]), clients);
    // Only the start is compared, so other notes may follow this one on standard error.
    EXPECT_TRUE(r.err.starts_with("ratiobooks-cli: " + (dir / "clients.met") +
                                  ": the file it replaces is kept as " + (dir / copies[0]) + "\n"))
        << r.err;

    // The next export keeps the file the first one wrote, under a name of its own.
    const Bytes first = ReadBytes(dir / "clients.met");
    // The same command again: the target now holds what the first export wrote, and that file has
    // to be kept as well without overwriting the earlier copy.
    ASSERT_EQ(Run({"export", "--format", "new", "-o", dir / "clients.met", "in.rbk"}).exitCode, 0);
    copies = CopiesOf("clients.met");
    ASSERT_EQ(copies.size(), 2u);
    // The two sizes are added up so that the test need not know which of the copies is listed
    // first.
    EXPECT_EQ(ReadBytes(dir / copies[0]).size() + ReadBytes(dir / copies[1]).size(),
              clients.size() + first.size());

    // A trusted.met gets the same treatment as a clients.met, although its format is another one.
    ASSERT_EQ(Run({"export", "--format", "trusted", "-o", dir / "trusted.met", "in.rbk"}).exitCode,
              0);
    ASSERT_EQ(CopiesOf("trusted.met").size(), 1u);
    EXPECT_EQ(ReadBytes(dir / CopiesOf("trusted.met")[0]), trusted);
}

#ifndef _WIN32
// The output is a link outside the peer's folder. The copy has to land beside the real file and
// carry its name, not the link's.
TEST_F(CliReplaceTest, APeersFileBehindALinkIsCopiedBesideItBeforeItIsReplaced) {
    const Bytes clients = NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 5})});
    fs::create_directories(dir / "aMule");
    WriteBytes(dir / "aMule/clients.met", clients);
    fs::create_symlink(dir / "aMule/clients.met", dir / "backup.met");
    WriteBytes(dir / "in.rbk",
               NativeBytes({MakeRecord({.hash = HashFor(1), .uploaded = 9, .lastSeen = 9})}));

    const CliResult r = Run({"export", "--format", "new", "-o", dir / "backup.met", "in.rbk"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Renaming a finished file onto the link's own path would have turned the link into a regular
    // file and left the peer's file unchanged.
    EXPECT_TRUE(fs::is_symlink(dir / "backup.met"));
    EXPECT_TRUE(CopiesOf("backup.met").empty());
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(dir / "aMule"))
        copies.push_back(entry.path().filename().string());
    // With clients.met taken out, exactly one entry may remain, so a temporary file left behind in
    // the peer's folder would fail the test too.
    std::erase(copies, "clients.met");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].starts_with("clients.met.replaced-")) << copies[0];
    EXPECT_EQ(ReadBytes(dir / ("aMule/" + copies[0])), clients);
}
#endif

// Each target is set up first, then one loop runs the same merge on all of them. An accepted
// target has to end up as a native file, and a refused one has to stay exactly as it was, absent
// ones included.
TEST_F(CliReplaceTest, MergeWritesOnlyNativeFilesWhereTheyBelong) {
    WriteBytes(dir / "in.rbk", NativeBytes({MakeRecord({.hash = HashFor(1), .uploaded = 9})}));
    // A native file without records, against which replacing an existing backup is tried.
    WriteBytes(dir / "backup.rbk", NativeBytes({}));
    WriteBytes(dir / "notes", {'h', 'i', '\n'});
    // A clients.met by its content only, as the name is not the one a peer uses. It is refused
    // like the real one.
    WriteBytes(dir / "other.met", NewMetBytes({}));
    // A file of zero bytes holds nothing to lose, and merge may write over it.
    WriteBytes(dir / "empty", {});
    fs::create_directories(dir / "aMule");
    WriteBytes(dir / "aMule/clients.met", NewMetBytes({}));
#ifndef _WIN32 // links there need a privilege that users and Wine's prefix lack
    // Named like a native file, it stands for a trusted.met that is not there yet.
    fs::create_symlink(dir / "aMule/trusted.met", dir / "to-amule.rbk");
#endif

    struct Case {
        std::string output;
        bool written;
    };
    // The targets that do not exist beforehand are new.rbk, aMule/trusted.met and the link to it.
    // The first is accepted and the others are refused, so absence alone does not decide.
    const Case cases[] = {
#ifndef _WIN32
        {"to-amule.rbk", false},
#endif
        {"backup.rbk", true},
        {"new.rbk", true},
        {"empty", true},
        {"aMule/clients.met", false},
        {"aMule/trusted.met", false},
        {"notes", false},
        {"other.met", false},
    };
    for (const Case& c : cases) {
        const std::string output = dir / c.output;
        // fs::exists follows links, so to-amule.rbk counts as absent while its target is missing.
        // Checking it again after the run shows that merge did not create aMule/trusted.met
        // through the link.
        const bool existed = fs::exists(output);
        const Bytes before = existed ? ReadBytes(output) : Bytes{};
        const CliResult r = Run({"merge", "-o", output, "in.rbk"});
        if (c.written) {
            EXPECT_EQ(r.exitCode, 0) << c.output << r.err;
            EXPECT_TRUE(IsNativeFile(output)) << c.output;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << c.output;
        EXPECT_NE(r.err.find(output + ": merge writes only native .rbk files"), std::string::npos)
            << r.err;
        // The refusal also has to name the command that does write such a file.
        EXPECT_NE(r.err.find("(export --format new writes a clients.met)"), std::string::npos);
        EXPECT_EQ(fs::exists(output), existed) << c.output;
        if (existed) {
            EXPECT_EQ(ReadBytes(output), before) << c.output;
        }
    }
    // --force is no option of merge: it cannot override this.
    EXPECT_EQ(Run({"merge", "--force", "-o", dir / "notes", "in.rbk"}).exitCode, 2);
}

#ifndef _WIN32
// A symbolic link is judged as the file it leads to: a link named like a native file or any
// export that leads to a peer's clients.met is that clients.met.
TEST_F(CliReplaceTest, ALinkIsJudgedByTheFileItLeadsTo) {
    // Both links lead to the same clients.met, and only the command differs: merge has to refuse
    // it, while export may replace it once a copy is kept.
    fs::create_directories(dir / "aMule");
    const std::string clientsMet = dir / "aMule/clients.met";
    const Bytes peers = NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 5})});
    WriteBytes(clientsMet, peers);
    WriteBytes(dir / "in.rbk",
               NativeBytes({MakeRecord({.hash = HashFor(1), .uploaded = 9, .lastSeen = 9})}));
    fs::create_symlink(clientsMet, dir / "backup.rbk");
    fs::create_symlink(clientsMet, dir / "export.met");

    const CliResult merged = Run({"merge", "-o", dir / "backup.rbk", "in.rbk"});
    EXPECT_EQ(merged.exitCode, 1);
    EXPECT_NE(merged.err.find("merge writes only native .rbk files"), std::string::npos)
        << merged.err;
    // This also makes sure that the export below starts from the peer's untouched file.
    EXPECT_EQ(ReadBytes(clientsMet), peers);

    const CliResult exported =
        Run({"export", "--format", "new", "-o", dir / "export.met", "in.rbk"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(dir / "aMule"))
        if (entry.path().filename() != "clients.met")
            copies.push_back(entry.path().filename().string());
    ASSERT_EQ(copies.size(), 1u) << "kept beside the file itself";
    EXPECT_TRUE(copies[0].starts_with("clients.met.replaced-")) << copies[0];
    EXPECT_EQ(ReadBytes(dir / ("aMule/" + copies[0])), peers);
    // The message has to give the place where the copy really is, in the peer's folder, and not
    // one beside the link.
    EXPECT_NE(exported.err.find("kept as " + (dir / ("aMule/" + copies[0]))), std::string::npos)
        << exported.err;
    EXPECT_TRUE(fs::is_symlink(dir / "export.met"));
}
#endif

// The same two inputs go through merge and info, first by the default rule, where the newer record
// wins, and then with --keep-larger. Both commands have to agree on how many clients lose credit.
TEST_F(CliReplaceTest, AMergeThatLowersCreditSaysSoAndKeepLargerKeepsTheLargerTotals) {
    // A backup with 2.9 GB uploaded, and the file a peer wrote after it lost its clients.met:
    // two clients with less credit, one of them in what was downloaded.
    WriteBytes(dir / "backup.rbk",
               NativeBytes({MakeRecord({.hash = HashFor(1), .uploaded = kLarge, .lastSeen = 100}),
                            MakeRecord({.hash = HashFor(2), .uploaded = 5, .lastSeen = 100}),
                            MakeRecord({.hash = HashFor(3), .downloaded = 70, .lastSeen = 100})}));
    // Against the backup, hash 1 falls from 2'900'000'000 to 1 and hash 3 from 70 to 3 downloaded,
    // while hash 2 rises from 5 to 6. That makes the 2 records of the warning.
    WriteBytes(dir / "clients.met",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 1, .lastSeen = 200}),
                            MakeRecord({.hash = HashFor(2), .uploaded = 6, .lastSeen = 200}),
                            MakeRecord({.hash = HashFor(3), .downloaded = 3, .lastSeen = 200})}));
    const std::vector<std::string> inputs = {"backup.rbk", "clients.met"};

    std::vector<std::string> args = {"merge", "-o", "out.rbk"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const CliResult merged = Run(args);
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_EQ(merged.err,
              "ratiobooks-cli: warning: clients.met: 2 records have less credit after this merge: "
              "their newer copy holds smaller totals, and the newer copy is kept (--keep-larger "
              "keeps the larger totals)\n");
    const std::string dumped = Run({"dump", "out.rbk"}).out;
    // The space after the number keeps a longer one, such as uploaded=10, from matching.
    EXPECT_NE(dumped.find("uploaded=1 "), std::string::npos) << dumped;
    // One lowered record only, to check the singular wording, and through info, which gives the
    // same warning without writing a store.
    WriteBytes(dir / "one.met",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 1, .lastSeen = 200})}));
    EXPECT_EQ(Run({"info", "backup.rbk", "one.met"}).err,
              "ratiobooks-cli: warning: one.met: 1 record has less credit after this merge: its "
              "newer copy holds smaller totals, and the newer copy is kept (--keep-larger keeps "
              "the larger totals)\n");

    std::vector<std::string> info = {"info", "--json"};
    info.insert(info.end(), inputs.begin(), inputs.end());
    // The whole object is compared, so a further key under merge would fail here.
    EXPECT_EQ(nlohmann::json::parse(Run(info).out)["merge"],
              nlohmann::json::parse(R"({"loweredClients": 2})"));
    // Takes --json out again, which leaves info and the two inputs for the report in plain text.
    info.erase(info.begin() + 1);
    EXPECT_NE(Run(info).out.find("\nMerge\n---------------------------\n"
                                 "Lowered Clients                2\n"),
              std::string::npos);

    // Restoring on purpose: the larger totals stay, the newer last-seen time is taken.
    args.insert(args.begin() + 1, "--keep-larger");
    const CliResult larger = Run(args);
    ASSERT_EQ(larger.exitCode, 0) << larger.err;
    EXPECT_EQ(larger.err, "");
    const std::string kept = Run({"dump", "out.rbk"}).out;
    EXPECT_NE(kept.find("uploaded=" + std::to_string(kLarge) + " downloaded=0 lastSeen=200 "),
              std::string::npos)
        << kept;
    // Hash 2 was already larger in the newer file, so it has 6 under either rule.
    EXPECT_NE(kept.find("uploaded=6 downloaded=0 lastSeen=200 "), std::string::npos) << kept;
    EXPECT_NE(kept.find("uploaded=0 downloaded=70 lastSeen=200 "), std::string::npos) << kept;
    info.insert(info.begin() + 1, {"--json", "--keep-larger"});
    // The count is still reported when it is 0: a missing key would read as null, which does not
    // equal 0.
    EXPECT_EQ(nlohmann::json::parse(Run(info).out)["merge"]["loweredClients"], 0);
}

} // namespace
