// The exports and the peers that load them: the questions before writing into the folder of a
// running eMule or aMule or an old layout for aMule, and the one note on what a peer will drop.

#include "DocumentFixture.h"
#include "FilePaths.h"

#include <filesystem>

namespace {

// These tests export into folders that belong to eMule or aMule and check what the user is asked
// before the write and told after it. A scripted peers object says which peer runs in a folder, or
// cannot be checked, and supplies the clock against which the age of records is measured.
// Questions come first, and a No to one of them ends the export with the target untouched. After a
// successful write, at most one message sums up which records the peers will drop and what
// happened to the SUIs.
constexpr const char* kRunning =
    "aMule is running and will overwrite this file when it next saves. Export anyway?";

// Exports start from records that give the peers nothing to complain about, so that each test adds
// just the one condition its question or note depends on.
class PeerExportTest : public DocumentTest {
  protected:
    // Three records the peers keep at the scripted clock, each with its SUI, and `stale` more
    // that they drop.
    void ImportRecords(std::uint32_t stale = 0) {
        auto records = SampleRecords(3);
        for (CreditRecord& record : records) {
            // Not every sample record has a SUI. All get one here, within the limit of 80, as a
            // missing one would add its own sentence to the note.
            record.suiSize = 76;
            record.sui.fill(0x5A);
        }
        // The hashes start at 100 to stay clear of the sample records. The scripted clock stands
        // at 150 days and 500 seconds after 1970 began, so a record last seen at 0 is 500 seconds
        // past the 150-day limit.
        for (std::uint32_t i = 0; i < stale; ++i)
            records.push_back(MakeRecord({.hash = HashFor(100 + i), .uploaded = 5, .lastSeen = 0}));
        WriteBytes(folder / "in.met", NewMetBytes(records));
        Import(folder / "in.met");
        dialogs.Clear();
    }

    // Put in the target before an export, so that a refused one can be recognised by these bytes
    // still being there.
    const std::vector<u8> kOld{1, 2, 3};
};

TEST_F(PeerExportTest, NoToARunningPeerWritesNothing) {
    ImportRecords();
    const std::string target = folder / "clients.met";
    WriteBytes(target, kOld);
    // The key is the folder exactly as SplitPath returns it. The same folder spelled another way
    // would not be found in the map.
    peers.running[SplitPath(target).folder] = Peer::AMule;
    dialogs.AnswerNo();
    Export(CommandId::kExportNewMet, target);

    const auto questions = Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, kRunning);
    EXPECT_EQ(questions[0].question, Question::ExportOverRunningPeer);
    EXPECT_EQ(questions[0].caption, "Export");
    EXPECT_EQ(questions[0].owner, PromptOwner::MainWindow);
    EXPECT_EQ(dialogs.boxes.size(), 2u) << "the file dialog and the question, nothing else";
    EXPECT_EQ(ReadBytes(target), kOld);
    EXPECT_EQ(frame.shown, 1) << "the window is shown again as after any export";
}

TEST_F(PeerExportTest, YesToARunningPeerExportsAnyway) {
    ImportRecords();
    const std::string target = folder / "clients.met";
    peers.running[SplitPath(target).folder] = Peer::EMule;
    dialogs.AnswerYes();
    Export(CommandId::kExportOldMet, target);
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].text,
              "eMule is running and will overwrite this file when it next saves. Export anyway?");
    // 5 + 3 * 38 = 119 bytes: all three records are written in the old layout, in spite of the
    // warning.
    EXPECT_EQ(ReadBytes(target).size(), 5u + 3 * 38);
    // The old layout takes away every SUI, so the peers cut every credit at its next proof.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text,
              "The old layout carries no secure identification: 3 records of the collection lose "
              "their SUI in this file\n\n" +
                  PeerMessages::NoSuiSentence(3));
}

TEST_F(PeerExportTest, ARunningPeerDoesNotOverwriteAFileOfAnotherName) {
    ImportRecords();
    // The peer runs in the folder of both exports, yet neither writes a file it would overwrite
    // with its own data: the first has another name, the second another kind of content.
    peers.running[SplitPath(folder / "clients29b.met").folder] = Peer::AMule;
    Export(CommandId::kExportNewMet, folder / "clients29b.met");
    Export(CommandId::kExportTrusted, folder / "clients.met"); // no peer loads a trusted.met
    EXPECT_TRUE(Questions().empty());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(ReadBytes(folder / "clients29b.met").size(), 5u + 3 * 119);
    // 12 bytes, four for each record and no header: the command decides the format, not the name
    // clients.met.
    EXPECT_EQ(ReadBytes(folder / "clients.met").size(), 3u * 4);
}

TEST_F(PeerExportTest, AnOldLayoutForAMulesFolderAsksFirst) {
    ImportRecords();
    std::filesystem::create_directories(folder / "aMule");
    // The file is empty, so recognising aMule's folder cannot depend on what its configuration
    // says.
    WriteBytes(folder / "aMule/amule.conf", {});
    const std::string target = folder / "aMule/clients.met";
    WriteBytes(target, kOld);

    dialogs.AnswerNo();
    // No peer is running here, so the question is about the layout alone.
    Export(CommandId::kExportOldMet, target);
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].question, Question::ExportOldLayoutForAMule);
    EXPECT_EQ(Questions()[0].text,
              "This folder belongs to aMule, which reads only the new clients.met layout: it will "
              "discard every record of an old-layout file and replace it with an empty list. "
              "Export anyway?");
    EXPECT_EQ(ReadBytes(target), kOld);
    EXPECT_TRUE(Messages().empty());

    // Yes writes it, and the note says what aMule will make of it.
    dialogs.Clear();
    dialogs.AnswerYes();
    Export(CommandId::kExportOldMet, target);
    EXPECT_EQ(ReadBytes(target).size(), 5u + 3 * 38);
    ASSERT_EQ(Messages().size(), 1u);
    // Only the first paragraph is compared. Further ones, such as the sentence on lost SUIs, are
    // divided from it by a blank line.
    EXPECT_EQ(Messages()[0].text.substr(0, Messages()[0].text.find("\n\n")),
              "When aMule loads this file, it will drop all 3 records: it reads only the new "
              "clients.met layout");

    // The new layout is what aMule reads: no question, no note.
    dialogs.Clear();
    // The same target and folder with only the layout changed, which shows that the question and
    // the note came from the old layout.
    Export(CommandId::kExportNewMet, target);
    EXPECT_TRUE(Questions().empty());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PeerExportTest, AfterTheExportOneNoteSaysHowManyRecordsThePeersDropAndWhy) {
    // Three records the peers keep and two they drop give the "2 of 5" in the note.
    ImportRecords(2);
    Export(CommandId::kExportNewMet, folder / "clients29b.met");
    EXPECT_TRUE(Questions().empty());
    const auto notes = Messages();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, "When eMule and aMule load this file, they will drop 2 of 5 records:\n"
                             "2 last seen more than 150 days ago");
    EXPECT_EQ(notes[0].icon, BoxIcon::Information);
    EXPECT_EQ(notes[0].caption, "Export");
    EXPECT_EQ(notes[0].owner, PromptOwner::MainWindow);
    // 5 + 5 * 119 = 600 bytes. The note foretells what the peers will do; the export itself leaves
    // no record out.
    EXPECT_EQ(ReadBytes(folder / "clients29b.met").size(), 5u + 5 * 119) << "every record written";
    EXPECT_EQ(frame.shown, 1);
}

TEST_F(PeerExportTest, AFailedExportHasNoNote) {
    // The two stale records would bring a note after a successful export, so its absence below is
    // due to the failure.
    ImportRecords(2);
    std::filesystem::create_directories(folder / "taken.met"); // a folder cannot be written
    Export(CommandId::kExportNewMet, folder / "taken.met");
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, BoxIcon::Warning); // the writer's own report, alone
}

TEST_F(PeerExportTest, ARunningPeerAndAnOldLayoutForAMuleAskInTurnAndNoEndsIt) {
    ImportRecords();
    std::filesystem::create_directories(folder / "aMule");
    WriteBytes(folder / "aMule/amule.conf", {});
    const std::string target = folder / "aMule/clients.met";
    peers.running[SplitPath(target).folder] = Peer::AMule;
    // The answers are used in the order of the questions: Yes passes the running peer, No then
    // stops at the layout. Either condition alone would ask only once.
    dialogs.AnswerYes();
    dialogs.AnswerNo();
    Export(CommandId::kExportOldMet, target);
    const auto questions = Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].question, Question::ExportOverRunningPeer);
    EXPECT_EQ(questions[1].question, Question::ExportOldLayoutForAMule);
    // The target did not exist before, so a single No among the answers is enough to keep it from
    // being created.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(PeerExportTest, APeerThatCannotBeCheckedIsAskedAbout) {
    ImportRecords();
    const std::string target = folder / "clients.met";
    WriteBytes(target, kOld);
    // A peer that cannot be checked is treated like a running one: the same kind of question with
    // another text.
    peers.uncheckable[SplitPath(target).folder] = Peer::AMule;
    dialogs.AnswerNo();
    Export(CommandId::kExportNewMet, target);
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].text, PeerMessages::UncheckedQuestion(Peer::AMule));
    EXPECT_EQ(Questions()[0].question, Question::ExportOverRunningPeer);
    EXPECT_EQ(ReadBytes(target), kOld);

    dialogs.Clear();
    dialogs.AnswerYes();
    Export(CommandId::kExportNewMet, target);
    // 5 + 3 * 119 = 362 bytes in place of the old three, so Yes goes through here just as it does
    // for a running peer.
    EXPECT_EQ(ReadBytes(target).size(), 5u + 3 * 119);
}

TEST_F(PeerExportTest, TheNoteSaysWhatTheExportDidToTheSecureIdentification) {
    // One record too large a SUI size for the peers, one with credit and no SUI, one with
    // nothing downloaded and no SUI (which has no credit to lose).
    const auto now = static_cast<std::uint32_t>(peers.now);
    WriteBytes(folder / "in.met",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 5, .downloaded = 5,
                                        .lastSeen = now, .suiSize = 81, .suiFill = 7}),
                            MakeRecord({.hash = HashFor(2), .downloaded = 5, .lastSeen = now}),
                            MakeRecord({.hash = HashFor(3), .uploaded = 5, .lastSeen = now})}));
    Import(folder / "in.met");
    dialogs.Clear();
    Export(CommandId::kExportNewMet, folder / "clients29b.met");
    ASSERT_EQ(Messages().size(), 1u);
    // The first record's size of 81 is one above the limit, so it is written without its SUI. The
    // sentence then counts 2: that record and the second, which have downloaded credit and no SUI
    // in the file. The third has nothing downloaded and is not counted.
    EXPECT_EQ(Messages()[0].text,
              "1 record has a SUI size above 80, which eMule and aMule cannot take: written "
              "without its SUI\n\n" +
                  PeerMessages::NoSuiSentence(2));
    EXPECT_EQ(Messages()[0].icon, BoxIcon::Information);
}

} // namespace
