// New, Open, Save and Save As, as the user meets them.

#include "CaseName.h"
#include "DocumentFixture.h"
#include "Messages.h"
#include "StringTable.h"

#include <filesystem>

using S = CreditStats;

namespace {

// These tests run the document commands through scripted dialogs: a test queues answers and file
// choices, runs a command, then checks the recorded boxes, the frame's title, the document state
// and the files on disk. The fixture puts a clients.met of four records in the test folder, so
// importing it is the usual way to get unsaved data. Answers are queued before the command runs,
// because the boxes are answered while it runs. Two parameterised suites derive from the fixture,
// one for a save that does not happen after Yes, the other for an Open that fails.
class FileCommandsTest : public DocumentTest {
  protected:
    // The base set-up goes first, as the file is written into the folder the base fixture
    // provides.
    void SetUp() override {
        DocumentTest::SetUp();
        WriteBytes(Met(), NewMetBytes(SampleRecords(4)));
    }
    std::string Met() const { return folder / "clients.met"; }
};

} // namespace

TEST_F(FileCommandsTest, SaveAsNamesTheWindowAndALaterImportMakesNewAsk) {
    Import(Met());
    SaveAs(folder / "book.rbk");
    // The import showed a file dialog too, so two are recorded: index 0 is the import's and index
    // 1 is Save As's.
    const auto saveDialogs = dialogs.Boxes(AppBox::Kind::FileDialog);
    ASSERT_EQ(saveDialogs.size(), 2u);
    const FileDialogOptions& save = saveDialogs[1].options;
    EXPECT_FALSE(save.openDialog);
    EXPECT_EQ(save.title, LoadResString(StringId::kSaveTitle));
    EXPECT_EQ(save.initialFileName, Joined(folder.Path(), "*.rbk"));
    EXPECT_EQ(save.defaultExtension, "*.rbk");
    EXPECT_EQ(save.filter, "Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||");
    EXPECT_EQ(save.flags, DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly);
    EXPECT_EQ(save.owner, PromptOwner::MainWindow);
    EXPECT_TRUE(IsNativeFile(folder / "book.rbk"));
    EXPECT_EQ(frame.title, std::string(kBaseTitle) + " - book.rbk");
    EXPECT_TRUE(State().isSaved);
    EXPECT_TRUE(Enabled(CommandId::kFileSave));
    // An import alone does not show the window, so the single count comes from Save As.
    EXPECT_EQ(frame.shown, 1);

    // Saved: New asks nothing.
    dialogs.Clear();
    Run(CommandId::kFileNew);
    EXPECT_TRUE(dialogs.Boxes(AppBox::Kind::Question).empty());

    Import(Met());
    dialogs.Clear();
    // The new import made the data unsaved again, so New will ask. No lets it go on and throw the
    // data away without a save.
    dialogs.AnswerNo();
    Run(CommandId::kFileNew);
    const auto questions = dialogs.Boxes(AppBox::Kind::Question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, kUnsaved);
    EXPECT_EQ(questions[0].question, Question::SaveChanges);
    EXPECT_EQ(questions[0].caption, kBaseTitle);
    EXPECT_EQ(questions[0].owner, PromptOwner::MainWindow);
    EXPECT_EQ(frame.title, kBaseTitle);
    EXPECT_FALSE(State().hasData);
    EXPECT_FALSE(State().hasFileName);
    // The loop goes through the counters by pointer to member, so a counter added to
    // StatCounters() is checked here without a change. The key in the message tells which one was
    // not reset.
    for (const StatCounter& counter : StatCounters())
        EXPECT_EQ(State().stats.*counter.member, 0u) << counter.key;
    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_FALSE(Enabled(CommandId::kFileSaveAs));
}

TEST_F(FileCommandsTest, OpenShowsTheFileInTheTitleAndSaveWritesItBack) {
    Import(Met());
    SaveAs(folder / "credits.rbk");
    // The data was just saved, so New asks nothing and needs no queued answer.
    Run(CommandId::kFileNew);
    ASSERT_EQ(frame.title, kBaseTitle);

    dialogs.Clear();
    dialogs.ChooseFile(folder / "credits.rbk");
    Run(CommandId::kFileOpen);
    const auto opened = dialogs.Boxes(AppBox::Kind::FileDialog);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].options.openDialog);
    EXPECT_TRUE(opened[0].options.flags & DialogFlag::kFileMustExist);
    EXPECT_TRUE(opened[0].options.flags & DialogFlag::kPathMustExist);
    EXPECT_EQ(opened[0].caption, LoadResString(StringId::kOpenTitle));
    // The dialog starts from the path Save As was given, although New came in between: New clears
    // hasFileName but not the last chosen path.
    EXPECT_EQ(opened[0].options.initialFileName, folder / "credits.rbk");
    EXPECT_EQ(frame.title, std::string(kBaseTitle) + " - credits.rbk");
    EXPECT_EQ(Value(&S::clientCount), "4");
    // Opening a native file is not an import, so the four records show up in clientCount while the
    // import rows stay at zero.
    EXPECT_EQ(Value(&S::importTotal), "0");
    EXPECT_TRUE(State().hasFileName);
    EXPECT_FALSE(State().isSaved);
    EXPECT_TRUE(Enabled(CommandId::kFileSave));

    // With the file gone, finding it after Save proves that Save wrote it, and wrote it to the
    // path that was opened.
    std::filesystem::remove(folder / "credits.rbk");
    Run(CommandId::kFileSave);
    EXPECT_TRUE(IsNativeFile(folder / "credits.rbk"));
    EXPECT_TRUE(State().isSaved);

    // A loaded file counts as unsaved until saved, so New asks.
    dialogs.Clear();
    Run(CommandId::kFileOpen); // cancelled: nothing changes
    dialogs.Clear();
    dialogs.ChooseFile(folder / "credits.rbk");
    Run(CommandId::kFileOpen);
    dialogs.Clear();
    Run(CommandId::kFileNew);
    // The reopened data is unsaved even though it equals the file on disk. No answer is queued, as
    // only the asking matters here.
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 1u);
}

// Yes to "Data still not saved" and then no save: the command that asked stops, whatever it
// was, and the data stays as it was.
enum class Asker { New, Open, Leave };
// Three ways to end without a save after Yes: the file dialog is cancelled, the chosen path lies
// in a folder that does not exist, or closing the written file fails.
enum class NoSave { Cancelled, CannotOpen, ErrorEscapes };

// One pairing of a command that asks with a way the save does not happen. The name becomes part of
// the test's name.
struct UnsavedStopCase {
    const char* name;
    Asker asker;
    NoSave how;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const UnsavedStopCase& c, std::ostream* os) {
    *os << c.name;
}

class UnsavedStopTest : public FileCommandsTest,
                        public ::testing::WithParamInterface<UnsavedStopCase> {};

TEST_P(UnsavedStopTest, ASaveThatDidNotHappenStopsTheCommandAndKeepsTheData) {
    Import(Met());
    SaveAs(folder / "kept.rbk");
    const auto kept = ReadBytes(folder / "kept.rbk");
    // Importing the same four records leaves the count at 4 and keeps the file name and title, but
    // clears isSaved. Without this step the commands would have nothing to ask about.
    Import(Met()); // unsaved again
    const std::string title = frame.title;
    dialogs.Clear();

    // The queue follows the order of the boxes: Yes for the question, then the outcome of the
    // save's file dialog. Yes leads to that dialog even though the document already has a file
    // name.
    dialogs.AnswerYes();
    switch (GetParam().how) {
    case NoSave::Cancelled:
        dialogs.CancelFile();
        break;
    case NoSave::CannotOpen:
        dialogs.ChooseFile(folder / "no-such-folder/other.rbk");
        break;
    case NoSave::ErrorEscapes:
        dialogs.ChooseFile(folder / "other.rbk");
        // Armed only now, after kept.rbk was written, so that the failure hits the save under test
        // and not the preparation.
        FileFaults::Armed().failClose = true;
        break;
    }
    dialogs.ChooseFile(folder / "kept.rbk"); // for Open, were its dialog shown
    // Only the Leave case assigns this, which is why the check below is limited to that case.
    bool mayClose = false;
    switch (GetParam().asker) {
    case Asker::New:
        Run(CommandId::kFileNew);
        break;
    case Asker::Open:
        Run(CommandId::kFileOpen);
        break;
    case Asker::Leave:
        mayClose = QueryClose(document);
        break;
    }

    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 1u);
    // Had Open gone on after the missing save, its own dialog would be the second one here. The
    // assertion also guards the index in the next check.
    ASSERT_EQ(dialogs.Boxes(AppBox::Kind::FileDialog).size(), 1u) << "no dialog after the save's";
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::FileDialog)[0].caption,
              LoadResString(StringId::kSaveTitle));
    // Cancelling is the user's choice and needs no report; the other two are failures and must
    // give one.
    if (GetParam().how != NoSave::Cancelled) {
        EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Message).size(), 1u) << "the failure is reported";
    }
    if (GetParam().asker == Asker::Leave) {
        EXPECT_FALSE(mayClose) << "the window stays open";
    }
    EXPECT_EQ(document.store.GetCount(), 4u);
    EXPECT_EQ(Value(&S::clientCount), "4");
    EXPECT_TRUE(State().hasData);
    EXPECT_FALSE(State().isSaved);
    EXPECT_TRUE(State().hasFileName);
    EXPECT_EQ(frame.title, title);
    // The earlier file must stay the same byte for byte, since the new choice was never saved over
    // it.
    EXPECT_EQ(ReadBytes(folder / "kept.rbk"), kept);
    // Matters most for the failing close, where the file had been chosen and opened: no partial
    // file may stay behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "other.rbk"));
}

// Each command is paired with the cancelled dialog and the path that cannot be opened. The failing
// close is tried with Leave only, which makes seven cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsavedStopTest,
    ::testing::Values(UnsavedStopCase{"NewCancelled", Asker::New, NoSave::Cancelled},
                      UnsavedStopCase{"NewCannotOpen", Asker::New, NoSave::CannotOpen},
                      UnsavedStopCase{"OpenCancelled", Asker::Open, NoSave::Cancelled},
                      UnsavedStopCase{"OpenCannotOpen", Asker::Open, NoSave::CannotOpen},
                      UnsavedStopCase{"LeaveCancelled", Asker::Leave, NoSave::Cancelled},
                      UnsavedStopCase{"LeaveCannotOpen", Asker::Leave, NoSave::CannotOpen},
                      UnsavedStopCase{"LeaveErrorEscapes", Asker::Leave, NoSave::ErrorEscapes}),
    CaseName());

TEST_F(FileCommandsTest, LeavingAsksOnlyAboutUnsavedDataAndNoOrASaveLetsGo) {
    EXPECT_TRUE(QueryClose(document)) << "nothing to save";
    Import(Met());
    dialogs.Clear();
    // No closes without saving and leaves the data unsaved, so the next QueryClose asks again and
    // can be answered with Yes.
    dialogs.AnswerNo();
    EXPECT_TRUE(QueryClose(document));
    // The question New and Open ask.
    const auto questions = dialogs.Boxes(AppBox::Kind::Question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].question, Question::SaveChanges);

    dialogs.Clear();
    dialogs.AnswerYes();
    dialogs.ChooseFile(folder / "kept.rbk");
    EXPECT_TRUE(QueryClose(document));
    EXPECT_TRUE(IsNativeFile(folder / "kept.rbk"));
    dialogs.Clear();
    // The save made by the previous call set the state to saved, so a second attempt to close
    // shows no box at all.
    EXPECT_TRUE(QueryClose(document)) << "saved";
    EXPECT_TRUE(dialogs.boxes.empty());

    // Exit asks the window to close; the window asks this on its way out.
    Import(Met());
    dialogs.Clear();
    Run(CommandId::kAppExit);
    EXPECT_TRUE(frame.closed);
    // The data is unsaved here, yet Exit itself shows nothing. A question from the command would
    // come on top of the one from the closing window.
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(FileCommandsTest, AFailedSaveAsLeavesSaveWritingTheTitledFile) {
    Import(Met());
    SaveAs(folder / "good.rbk");
    Import(Met());
    // The folder does not exist, so the save fails after its path was chosen. The title and Save's
    // target must both stay with good.rbk.
    SaveAs(folder / "missing-folder/other.rbk");
    EXPECT_FALSE(State().isSaved);
    EXPECT_EQ(frame.title, std::string(kBaseTitle) + " - good.rbk");

    // The next dialog starts from the last path chosen, but Save writes the file the title names.
    ASSERT_TRUE(Enabled(CommandId::kFileSave));
    std::filesystem::remove(folder / "good.rbk");
    Run(CommandId::kFileSave);
    EXPECT_TRUE(State().isSaved);
    EXPECT_TRUE(IsNativeFile(folder / "good.rbk"));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing-folder/other.rbk"));
    // The last chosen path and the file that Save writes are kept apart: the failed choice is
    // remembered for the next dialog only.
    EXPECT_EQ(document.nativeFilePath, folder / "missing-folder/other.rbk");
}

// An Open that fails once the store was emptied leaves nothing for Save to write to the previous
// file; one that could not open the file changed nothing, so Save still names it.
struct FailedOpenCase {
    const char* name;
    std::vector<u8> bytes; // of the file opened; none: a folder in its place
    // Which read call fails during the Open; 0 in the cases that need no read error.
    std::size_t failReadCall;
    std::string report; // the start of the box shown
    // True where the file could be opened and its reading then failed, as the store is emptied by
    // then.
    bool forgetsTheFile;
};

void PrintTo(const FailedOpenCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedOpenTest : public FileCommandsTest,
                       public ::testing::WithParamInterface<FailedOpenCase> {};

TEST_P(FailedOpenTest, SaveNamesThePreviousFileOnlyWhileTheStoreHoldsItsRecords) {
    const FailedOpenCase& c = GetParam();
    Import(Met());
    SaveAs(folder / "good.rbk");
    const auto good = ReadBytes(folder / "good.rbk");
    const std::string opened = folder / "opened.rbk";
    // A folder of that name exists but cannot be opened as a file, which gives the case where Open
    // fails before it touches the store.
    if (c.bytes.empty())
        std::filesystem::create_directory(opened);
    else
        WriteBytes(opened, c.bytes);

    dialogs.Clear();
    dialogs.ChooseFile(opened);
    // Armed after the import and the save, so that only the Open's reads are hit, and disarmed
    // right after it so that one.met can be read below.
    FileFaults::Armed().failReadCall = c.failReadCall;
    Run(CommandId::kFileOpen);
    FileFaults::DisarmAll();
    const auto reports = dialogs.Boxes(AppBox::Kind::Message);
    ASSERT_EQ(reports.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test. The rest of the text may vary with the platform's error.
    EXPECT_EQ(reports[0].text.rfind(c.report, 0), 0u) << reports[0].text;
    EXPECT_EQ(State().hasFileName, !c.forgetsTheFile);
    EXPECT_EQ(frame.title,
              c.forgetsTheFile ? std::string(kBaseTitle) : std::string(kBaseTitle) + " - good.rbk");

    // Fewer records come in; Save would put them in place of the titled file's.
    WriteBytes(folder / "one.met", NewMetBytes(SampleRecords(1)));
    Import(folder / "one.met");
    EXPECT_EQ(Enabled(CommandId::kFileSave), !c.forgetsTheFile);
    if (c.forgetsTheFile) {
        // Run although the command is disabled: even then it must not put the single new record in
        // place of the four in good.rbk.
        Run(CommandId::kFileSave);
        EXPECT_EQ(ReadBytes(folder / "good.rbk"), good);
    }
}

// The 147 bytes of WrongSignature are enough to get past the short read that 10 bytes cause, so
// the two cases fail at different checks. ReadErrorEscapes uses a valid file whose first read
// fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedOpenTest,
    ::testing::Values(FailedOpenCase{"WrongSignature", std::vector<u8>(24 + 123, 0x41), 0,
                                     Messages::kNotValidRbk, true},
                      FailedOpenCase{"ShortHeader", std::vector<u8>(10, 0x41), 0,
                                     Messages::kErrorWhileReading, true},
                      FailedOpenCase{"ReadErrorEscapes", NativeBytes(SampleRecords(2)), 1,
                                     "The command stopped", true},
                      FailedOpenCase{"CannotOpen", {}, 0, "Failed to open for reading", false}),
    CaseName());

TEST_F(FileCommandsTest, SaveAsToAnExistingFileReplacesItWithoutAsking) {
    // These three bytes are no native file, so the check at the end can pass only if Save As
    // really replaced them.
    WriteBytes(folder / "old.rbk", {1, 2, 3});
    Import(Met());
    dialogs.Clear();
    SaveAs(folder / "old.rbk");
    EXPECT_TRUE(dialogs.Boxes(AppBox::Kind::Question).empty());
    EXPECT_TRUE(IsNativeFile(folder / "old.rbk"));
}
