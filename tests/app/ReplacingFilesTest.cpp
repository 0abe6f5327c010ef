// What the commands do to files that are not theirs to lose: Save As and the exports over a file
// of another kind, an export over a clients.met with more credit than the collection, the copy
// kept of a peer's own file; the note after an import that lowered credit, and an eMule file
// opened as a native one.

#include "CaseName.h"
#include "DocumentFixture.h"

#include <filesystem>

namespace {

class ReplacingFilesTest : public DocumentTest {
  protected:
    // Three records in the collection, then a clean slate of boxes.
    void ImportRecords() {
        WriteBytes(folder / "in.met", NewMetBytes(SampleRecords(3)));
        Import(folder / "in.met");
        dialogs.Clear();
    }
};

TEST_F(ReplacingFilesTest, SaveAsOverAFileOfAnotherKindAsksAndNoIsACancel) {
    ImportRecords();
    const std::string notes = folder / "notes";
    const std::vector<u8> text{'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
    WriteBytes(notes, text);

    dialogs.AnswerNo();
    SaveAs(notes);
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].text,
              notes + "\nis not a Tallnox Ratiobooks file.\nReplace it anyway ?");
    EXPECT_EQ(Questions()[0].caption, "Save As ?");
    EXPECT_EQ(Questions()[0].question, Question::ReplaceOtherKind);
    EXPECT_EQ(Questions()[0].owner, PromptOwner::MainWindow);
    EXPECT_EQ(ReadBytes(notes), text);
    EXPECT_FALSE(State().isSaved);
    EXPECT_FALSE(State().hasFileName);
    EXPECT_EQ(frame.title, kBaseTitle);
    EXPECT_EQ(frame.shown, 1) << "the window is shown again as after a cancelled Save As";

    dialogs.Clear();
    dialogs.AnswerYes();
    SaveAs(notes);
    EXPECT_TRUE(IsNativeFile(notes));
    EXPECT_TRUE(State().isSaved);
    EXPECT_EQ(frame.title, std::string(kBaseTitle) + " - notes");

    // A native file, or a new one, is replaced without a question.
    dialogs.Clear();
    SaveAs(notes);
    SaveAs(folder / "new.rbk");
    EXPECT_TRUE(Questions().empty());
    EXPECT_TRUE(IsNativeFile(folder / "new.rbk"));
}

struct OtherKindCase {
    const char* name;
    unsigned command;
    const char* target;
    std::vector<u8> bytes;
    const char* kindAsked; // empty: replaced without a question
};

void PrintTo(const OtherKindCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportOverOtherKindTest : public ReplacingFilesTest,
                                public ::testing::WithParamInterface<OtherKindCase> {};

TEST_P(ExportOverOtherKindTest, AsksOnlyOverAFileOfAnotherKind) {
    const OtherKindCase& c = GetParam();
    ImportRecords();
    const std::string target = folder / c.target;
    WriteBytes(target, c.bytes);

    dialogs.AnswerNo();
    Export(c.command, target);
    if (*c.kindAsked == '\0') {
        EXPECT_TRUE(Questions().empty());
        EXPECT_NE(ReadBytes(target), c.bytes);
        return;
    }
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].text, target + "\nis not " + c.kindAsked + ".\nReplace it anyway ?");
    EXPECT_EQ(Questions()[0].caption, "Export ?");
    EXPECT_EQ(Questions()[0].question, Question::ReplaceOtherKind);
    EXPECT_EQ(ReadBytes(target), c.bytes);
    EXPECT_EQ(frame.shown, 1);
}

const std::vector<u8> kText{'h', 'e', 'l', 'l', 'o', '\n'};

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportOverOtherKindTest,
    ::testing::Values(
        OtherKindCase{"ClientsMetOverText", CommandId::kExportNewMet, "notes.txt", kText,
                      "an eMule clients.met"},
        OtherKindCase{"ClientsMetOverANativeFile", CommandId::kExportOldMet, "backup.rbk",
                      NativeBytes(SampleRecords(1)), "an eMule clients.met"},
        OtherKindCase{"ClientsMetOverTrustedMet", CommandId::kExportNewMet, "trusted.met",
                      TrustedBytes({1, 2}), "an eMule clients.met"},
        OtherKindCase{"TrustedMetOverAClientsMet", CommandId::kExportTrusted, "x.met",
                      NewMetBytes(SampleRecords(2)), "an eMule trusted.met"},
        OtherKindCase{"TrustedMetOverText", CommandId::kExportTrusted, "notes", kText,
                      "an eMule trusted.met"},
        // What a crash leaves of a clients.met is replaced, as restoring it is the point.
        OtherKindCase{"ClientsMetOverAZeroFilledOne", CommandId::kExportNewMet, "clients29b.met",
                      std::vector<u8>(500, 0), ""},
        OtherKindCase{"ClientsMetOverAnEmptyFile", CommandId::kExportNewMet, "empty", {}, ""},
        OtherKindCase{"TrustedMetOverATrustedMet", CommandId::kExportTrusted, "mine.met",
                      TrustedBytes({1, 2, 3}), ""}),
    CaseName{});

TEST_F(ReplacingFilesTest, AClientsMetWithMoreCreditThanTheCollectionAsksAndNoKeepsIt) {
    ImportRecords(); // records 1 to 3
    // Record 2 with more credit, record 9 the collection lacks, record 1 with less.
    auto richer = SampleRecords(2);
    richer[1].uploadedHigh = 7;
    richer[0].uploadedLow = 1;
    richer.push_back(MakeRecord({.hash = HashFor(9), .uploaded = 1, .lastSeen = 1}));
    const std::string target = folder / "clients29b.met";
    const std::vector<u8> before = NewMetBytes(richer);
    WriteBytes(target, before);

    dialogs.AnswerNo();
    Export(CommandId::kExportNewMet, target);
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].text, target +
                                       "\nholds 2 clients that are not in the collection, or more "
                                       "credit for them.\nReplace it anyway ?");
    EXPECT_EQ(Questions()[0].caption, "Export ?");
    EXPECT_EQ(Questions()[0].question, Question::ReplaceRicherClientsMet);
    EXPECT_EQ(ReadBytes(target), before);

    dialogs.Clear();
    dialogs.AnswerYes();
    Export(CommandId::kExportNewMet, target);
    EXPECT_EQ(ReadBytes(target).size(), 5u + 3 * 119);

    // Now it holds nothing more: no question.
    dialogs.Clear();
    Export(CommandId::kExportNewMet, target);
    EXPECT_TRUE(Questions().empty());
}

TEST_F(ReplacingFilesTest, APeersOwnFileIsCopiedBesideItBeforeEveryExportOverIt) {
    ImportRecords();
    const std::vector<u8> clients = OldMetBytes(SampleRecords(1));
    const std::vector<u8> trusted = TrustedBytes({4});
    WriteBytes(folder / "clients.met", clients);
    WriteBytes(folder / "trusted.met", trusted);

    Export(CommandId::kExportOldMet, folder / "clients.met");
    Export(CommandId::kExportTrusted, folder / "trusted.met");
    const std::vector<u8> firstExport = ReadBytes(folder / "clients.met");
    Export(CommandId::kExportNewMet, folder / "clients.met");
    EXPECT_TRUE(Questions().empty());

    // Stamped with the scripted clock: 150 days and 500 seconds after 1970 began.
    EXPECT_EQ(ReadBytes(folder / "clients.met.replaced-19700531-000820"), clients);
    EXPECT_EQ(ReadBytes(folder / "clients.met.replaced-19700531-000820-2"), firstExport);
    EXPECT_EQ(ReadBytes(folder / "trusted.met.replaced-19700531-000820"), trusted);
    EXPECT_EQ(ReadBytes(folder / "clients.met").size(), 5u + 3 * 119);
    // Never the name the peers write their own backups under.
    EXPECT_FALSE(std::filesystem::exists(folder / "clients.met.bak"));

    // Another name is no peer's file: nothing is copied.
    Export(CommandId::kExportNewMet, folder / "in.met");
    EXPECT_EQ(folder.Entries().size(), 6u); // in.met, the two peer files, their three copies
}

#ifdef _WIN32
TEST_F(ReplacingFilesTest, OnWindowsAPeersFileIsCopiedInAnyLetterCase) {
    ImportRecords();
    WriteBytes(folder / "CLIENTS.MET", {0x12, 0, 0, 0, 0});
    Export(CommandId::kExportNewMet, folder / "CLIENTS.MET");
    EXPECT_TRUE(std::filesystem::exists(folder / "CLIENTS.MET.replaced-19700531-000820"));
}
#endif

#ifndef _WIN32
// A link is judged as the file it leads to: Save As through a link named like a native file
// asks before it replaces a peer's clients.met, and an export through a link of another name
// keeps the copy beside that clients.met.
TEST_F(ReplacingFilesTest, ALinkIsJudgedByTheFileItLeadsTo) {
    ImportRecords();
    std::filesystem::create_directory(folder / "aMule");
    const std::string clientsMet = folder / "aMule/clients.met";
    const std::vector<u8> peersFile = NewMetBytes(SampleRecords(1));
    WriteBytes(clientsMet, peersFile);
    std::filesystem::create_symlink(clientsMet, folder / "book.rbk");
    std::filesystem::create_symlink(clientsMet, folder / "export.met");

    dialogs.AnswerNo();
    SaveAs(folder / "book.rbk");
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].question, Question::ReplaceOtherKind);
    EXPECT_EQ(ReadBytes(clientsMet), peersFile);

    Export(CommandId::kExportNewMet, folder / "export.met");
    EXPECT_EQ(ReadBytes(folder / "aMule/clients.met.replaced-19700531-000820"), peersFile);
    EXPECT_EQ(ReadBytes(clientsMet).size(), 5u + 3 * 119);
}
#endif

TEST_F(ReplacingFilesTest, AnImportThatLowersCreditSaysSoAfterwards) {
    WriteBytes(
        folder / "backup.met",
        NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 3'000'000'000, .lastSeen = 100}),
                     MakeRecord({.hash = HashFor(2), .uploaded = 5, .lastSeen = 100})}));
    WriteBytes(folder / "clients.met",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 1, .lastSeen = 200}),
                            MakeRecord({.hash = HashFor(2), .uploaded = 6, .lastSeen = 200})}));
    Import(folder / "backup.met");
    EXPECT_TRUE(Messages().empty());

    Import(folder / "clients.met");
    const auto notes = Messages();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text,
              "1 client now has less credit: the newer of its two records holds smaller "
              "totals, and the newer one is kept (eMule and aMule themselves cut a client's "
              "totals when it first proves its identity).");
    EXPECT_EQ(notes[0].caption, "Import");
    EXPECT_EQ(notes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(notes[0].owner, PromptOwner::MainWindow);
    // The rule stays: the newer record's totals are kept.
    EXPECT_EQ(UploadedTotal(*document.store.Find(HashFor(1))), 1u);
}

TEST_F(ReplacingFilesTest, OpenOfAClientsMetSaysItIsReadByImport) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(2)));
    std::vector<u8> crashed(600, 0); // what a crash leaves
    WriteBytes(folder / "crashed.met", crashed);
    WriteBytes(folder / "notes", std::vector<u8>(200, 'x'));
    const std::pair<const char*, const char*> cases[] = {
        {"clients.met",
         "Not a valid Tallnox RBK file\neMule files are read with Import from file."},
        {"crashed.met",
         "Not a valid Tallnox RBK file\neMule files are read with Import from file."},
        {"notes", "Not a valid Tallnox RBK file"},
    };
    for (const auto& [name, text] : cases) {
        dialogs.Clear();
        dialogs.ChooseFile(folder / name);
        Run(CommandId::kFileOpen);
        ASSERT_EQ(Messages().size(), 1u) << name;
        EXPECT_EQ(Messages()[0].text, text) << name;
    }
    // The import of the crashed file keeps its own report.
    dialogs.Clear();
    dialogs.ChooseFile(folder / "crashed.met");
    Run(CommandId::kImportFile);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "Unknown Format:\n" + (folder / "crashed.met") + " ");
}

} // namespace
