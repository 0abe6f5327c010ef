// Removing records from the clients view: only after the user's Yes to a question that says how
// many, leaving the collection unsaved, and with nothing left, no data as after New.

#include "CaseName.h"
#include "ClientTable.h"
#include "DocumentFixture.h"

namespace {

class ClientRemovalTest : public DocumentTest {
  protected:
    // Three records the peers keep at the scripted clock and `stale` they drop, saved, so that
    // the collection starts saved.
    void Load(std::uint32_t stale) {
        auto records = SampleRecords(3);
        // Having uploaded 5 bytes rules out a drop for lack of transfers, so it is the last-seen
        // time of 0 that makes these records stale.
        for (std::uint32_t i = 0; i < stale; ++i)
            records.push_back(MakeRecord({.hash = HashFor(100 + i), .uploaded = 5, .lastSeen = 0}));
        WriteBytes(folder / "in.met", NewMetBytes(records));
        Import(folder / "in.met");
        SaveAs(folder / "saved.rbk");
        // A fatal assertion here returns from Load alone; the calling test would still go on.
        ASSERT_TRUE(State().isSaved);
        dialogs.Clear();
    }
    // Copies the hashes out in store order, so a walk taken before a removal can be compared with
    // one taken after it.
    std::vector<UserHash> Walk() const {
        std::vector<UserHash> hashes;
        document.store.ForEachRecord([&](const CreditRecord& r) { hashes.push_back(r.userHash); });
        return hashes;
    }
};

struct RemovalCase {
    const char* name;
    bool dropped; // remove what the peers drop, else the first two records of the walk
    bool yes;
    std::size_t left;
    const char* question;
};

class ClientRemovalFlowTest : public ClientRemovalTest,
                              public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(ClientRemovalFlowTest, RemovesOnlyOnYesAndLeavesTheCollectionUnsaved) {
    const RemovalCase& c = GetParam();
    Load(2);
    const auto before = Walk();
    // The second hash is listed twice: three entries must still be asked about as 2 clients and
    // take 5 records down to 3.
    const std::vector<UserHash> chosen = {before[0], before[1], before[1]};
    dialogs.AnswerYes();
    if (!c.yes) {
        dialogs.Clear();
        dialogs.AnswerNo();
    }
    const bool removed =
        c.dropped ? document.RemoveDroppedClients() : document.RemoveClients(chosen);

    EXPECT_EQ(removed, c.yes);
    const auto questions = Questions();
    // Fatal, because the checks below index the first question.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, c.question);
    EXPECT_EQ(questions[0].question, Question::RemoveClients);
    EXPECT_EQ(questions[0].caption, kBaseTitle);
    EXPECT_EQ(questions[0].owner, PromptOwner::MainWindow);
    EXPECT_EQ(Walk().size(), c.left);
    EXPECT_EQ(State().stats.clientCount, c.left);
    EXPECT_EQ(State().isSaved, !c.yes);
    EXPECT_TRUE(State().hasData);
    EXPECT_TRUE(State().hasFileName) << "Save still writes to the file opened";
    // The others keep their order.
    std::vector<UserHash> kept;
    // Builds the expected walk from the old one by leaving out what the store no longer finds, so
    // survivors in another order would fail; after a No it is the whole old walk.
    for (const UserHash& hash : before)
        if (document.store.Find(hash) != nullptr)
            kept.push_back(hash);
    EXPECT_EQ(Walk(), kept);
}

// Load(2) gives 3 kept and 2 stale records, so a Yes leaves 3 and a No all 5.
const RemovalCase kRemovalCases[] = {
    {"SelectedOnYes", false, true, 3, "Remove 2 clients from the collection ?"},
    {"SelectedKeptOnNo", false, false, 5, "Remove 2 clients from the collection ?"},
    {"DroppedOnYes", true, true, 3,
     "Remove the 2 clients that eMule and aMule would drop from the collection ?"},
    {"DroppedKeptOnNo", true, false, 5,
     "Remove the 2 clients that eMule and aMule would drop from the collection ?"},
};

INSTANTIATE_TEST_SUITE_P(Removals, ClientRemovalFlowTest, ::testing::ValuesIn(kRemovalCases),
                         CaseName());

// With no stale record and a hash that is not in the store there is nothing to count, so both
// calls return false without a box and the saved state stands.
TEST_F(ClientRemovalTest, NothingToRemoveAsksNothing) {
    Load(0);
    EXPECT_FALSE(document.RemoveDroppedClients());
    EXPECT_FALSE(document.RemoveClients({HashFor(999)}));
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(State().isSaved);
}

TEST_F(ClientRemovalTest, RemovingEveryRecordLeavesNoDataAndTheSaveCommandsOff) {
    Load(1);
    dialogs.AnswerYes();
    // Walk returns its own vector, so the list stays whole while the store empties; 3 kept and 1
    // stale make the 4 of the question.
    ASSERT_TRUE(document.RemoveClients(Walk()));
    EXPECT_EQ(Questions()[0].text, "Remove 4 clients from the collection ?");
    EXPECT_FALSE(State().hasData);
    EXPECT_EQ(State().stats.clientCount, 0u);
    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_FALSE(Enabled(CommandId::kFileSaveAs));
    EXPECT_EQ(Value(&CreditStats::clientCount), "0");
    // Nothing to save, so New asks nothing.
    dialogs.Clear();
    Run(CommandId::kFileNew);
    EXPECT_TRUE(Questions().empty());
}

TEST_F(ClientRemovalTest, NewThenAsksToSaveWhatIsLeft) {
    Load(2);
    dialogs.AnswerYes();
    ASSERT_TRUE(document.RemoveDroppedClients());
    dialogs.Clear();
    dialogs.AnswerNo();
    // Three records are left unsaved, unlike the emptied collection above, so New has something to
    // ask about.
    Run(CommandId::kFileNew);
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].text, kUnsaved);
}

} // namespace
