// The commands as a person runs them in the real window: from the menu and the keys, with the
// boxes and file dialogs answered by a script, and what the window shows afterwards.

#include "ByteFile.h"
#include "CommandIds.h"
#include "CreditFileBytes.h"
#include "Messages.h"
#include "StringTable.h"
#include "WindowFixture.h"

#include <filesystem>

using S = CreditStats;
namespace Id = CommandId;
using namespace Messages;

namespace {

// Gives the tests a window plus a four-record clients.met in the fixture's folder. The members are
// public because the captureless functions in the case tables below drive the fixture from outside
// the class.
class CommandFlowsTest : public WindowTest {
  public:
    void SetUp() override {
        WindowTest::SetUp();
        // The "4" that the tests expect in the client and import counters comes from here. A test
        // that calls SetUp again also gets this file rewritten with the same four records.
        WriteBytes(Met(), NewMetBytes(SampleRecords(4)));
    }
    std::string Met() const { return folder / "clients.met"; }
};

// One state of the program: `reach` leads a freshly started window into it, and the flags say
// which commands the menu must then offer. Commands expected to be enabled in all three states
// have no flag and are checked directly in the test.
struct EnableCase {
    const char* state;
    void (*reach)(CommandFlowsTest&);
    bool save, saveAs, importDirectory, importFile, exports;
};

// Save needs a file name, so it opens up only after Save As, while Save As and the exports need
// just the imported data. Import from directory is expected greyed in all three states.
const EnableCase kEnableCases[] = {
    {"right after start-up", [](CommandFlowsTest&) {}, false, false, false, true, false},
    {"after an import", [](CommandFlowsTest& t) { t.Import(t.Met()); }, false, true, false, true,
     true},
    {"after Save As",
     [](CommandFlowsTest& t) {
         // The import has to come first: as the first row says, Save As is greyed while there is
         // no data.
         t.Import(t.Met());
         t.SaveAs(t.folder / "book.rbk");
     },
     true, true, false, true, true},
};

} // namespace

TEST_F(CommandFlowsTest, MenusGreyWhatMayNotRunInEachState) {
    for (const EnableCase& c : kEnableCases) {
        SCOPED_TRACE(c.state);
        // Restarts the window by hand so that no row inherits the state of the one before. The
        // pair stays balanced: the test framework made the first SetUp and makes the last
        // TearDown.
        TearDown();
        SetUp();
        c.reach(*this);
        EXPECT_TRUE(MenuEnabled(Id::kFileNew));
        EXPECT_TRUE(MenuEnabled(Id::kFileOpen));
        EXPECT_EQ(MenuEnabled(Id::kFileSave), c.save);
        EXPECT_EQ(MenuEnabled(Id::kFileSaveAs), c.saveAs);
        EXPECT_TRUE(MenuEnabled(Id::kAppExit));
        EXPECT_EQ(MenuEnabled(Id::kImportDirectory), c.importDirectory);
        EXPECT_EQ(MenuEnabled(Id::kImportFile), c.importFile);
        EXPECT_EQ(MenuEnabled(Id::kExportNewMet), c.exports);
        EXPECT_EQ(MenuEnabled(Id::kExportOldMet), c.exports);
        EXPECT_EQ(MenuEnabled(Id::kExportTrusted), c.exports);
        EXPECT_TRUE(MenuEnabled(Id::kAppAbout));
    }
}

TEST_F(CommandFlowsTest, StartUpShowsTheBaseTitleAndEveryCounterAtZero) {
    EXPECT_EQ(Frame().Caption(), kBaseTitle);
    EXPECT_EQ(Frame().InfoView().RowCount(), 16);
    // importRead is passed over because it shares the cell of importTotal, as in "3000000000 / 2"
    // further down, and so has no "0" of its own to compare.
    for (const StatCounter& counter : StatCounters())
        if (counter.member != &S::importRead) {
            EXPECT_EQ(Value(counter.member), "0") << counter.key;
        }
    EXPECT_EQ(Frame().StatusText(0), kIdleText);
}

TEST_F(CommandFlowsTest, ImportShowsTheCountsAndCtrlSDoesNothingWithoutAFileName) {
    Import(Met());
    const auto importDialogs = dialogs.Boxes(AppBox::Kind::FileDialog);
    // An ASSERT, since the lines below index the first element, which an empty list does not have.
    ASSERT_EQ(importDialogs.size(), 1u);
    EXPECT_TRUE(importDialogs[0].options.openDialog);
    EXPECT_EQ(importDialogs[0].caption, LoadResString(StringId::kImportTitle));
    EXPECT_EQ(importDialogs[0].options.initialFileName, folder.Path() + "\\*.met");
    EXPECT_EQ(Value(&S::clientCount), "4");
    EXPECT_EQ(Value(&S::importTotal), "4");
    EXPECT_EQ(Value(&S::importNew), "4");
    EXPECT_FALSE(app->document.app.isSaved);

    // Drops the boxes recorded during the import, so that the empty list below speaks for Ctrl+S
    // alone.
    dialogs.Clear();
    Key('S', true);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(app->document.app.isSaved);
}

TEST_F(CommandFlowsTest, SaveAsNamesTheWindowAndCtrlSWritesToThatFile) {
    Import(Met());
    SaveAs(folder / "book.rbk");
    EXPECT_TRUE(IsNativeFile(folder / "book.rbk"));
    EXPECT_EQ(Frame().Caption(), std::string(kBaseTitle) + " - book.rbk");
    EXPECT_TRUE(IsWindowVisible(Window())); // Save As shows the window

    // Without this the file left by Save As would satisfy the check below even if Ctrl+S wrote
    // nothing.
    std::filesystem::remove(folder / "book.rbk");
    dialogs.Clear();
    Key('S', true);
    EXPECT_TRUE(dialogs.boxes.empty()); // Save asks nothing
    EXPECT_TRUE(IsNativeFile(folder / "book.rbk"));
    EXPECT_TRUE(app->document.app.isSaved);
}

TEST_F(CommandFlowsTest, SaveAfterAFailedSaveAsStillWritesTheFileTheTitleNames) {
    Import(Met());
    SaveAs(folder / "book.rbk");
    // The folder in this path does not exist, so the file cannot be opened for writing. The title
    // and the target of Save must then stay with book.rbk.
    SaveAs(folder / "no-such-folder\\other.rbk");
    const auto messages = dialogs.Boxes(AppBox::Kind::Message);
    // The record has not been cleared since the start, so one message also means that the import
    // and the first Save As reported no error.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, kFileError);
    EXPECT_EQ(messages[0].icon, BoxIcon::Warning);
    EXPECT_NE(messages[0].text.find("Failed to open for writing to\n"), std::string::npos);
    EXPECT_EQ(Frame().Caption(), std::string(kBaseTitle) + " - book.rbk");

    std::filesystem::remove(folder / "book.rbk");
    Menu(Id::kFileSave);
    EXPECT_TRUE(IsNativeFile(folder / "book.rbk"));
}

// One way through the question about unsaved data: the command that raises it, the scripted
// answers, and what must be left in the store, on the disk and in the title.
struct UnsavedCase {
    const char* name;
    unsigned command;
    bool answerYes;
    bool chooseSaveFile;     // Yes: the Save As dialog is answered with a file, else cancelled
    bool dataAfterwards;     // the store still holds the imported records
    const char* captionTail; // what the title names afterwards, "" for the base title
};

// Only the last row ends with a file name in the title: its save named the data, and the cancelled
// Open left both alone. After "New, Yes, saved" the file exists too, but New has emptied the store
// and the name is gone.
const UnsavedCase kUnsavedCases[] = {
    {"New, No", Id::kFileNew, false, false, false, ""},
    {"New, Yes, save cancelled", Id::kFileNew, true, false, true, ""}, // New stops
    {"New, Yes, saved", Id::kFileNew, true, true, false, ""},
    {"Open, No, open cancelled", Id::kFileOpen, false, false, true, ""},
    {"Open, Yes, save cancelled", Id::kFileOpen, true, false, true, ""}, // Open stops
    {"Open, Yes, saved, open cancelled", Id::kFileOpen, true, true, true, " - kept.rbk"},
};

TEST_F(CommandFlowsTest, UnsavedDataQuestionEveryAnswer) {
    for (const UnsavedCase& c : kUnsavedCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // On the first round there is nothing to remove, which std::filesystem::remove reports as
        // false and not as an error.
        std::filesystem::remove(folder / "kept.rbk"); // the folder outlives the window
        Import(Met());
        // An import asks a question of its own, which would otherwise be counted with the one this
        // test is about.
        dialogs.Clear();
        // The answers are lined up beforehand because the boxes open inside the Menu call, which
        // returns only when the command is through.
        if (c.answerYes)
            dialogs.AnswerYes();
        else
            dialogs.AnswerNo();
        if (c.answerYes) {
            if (c.chooseSaveFile)
                dialogs.ChooseFile(folder / "kept.rbk");
            else
                dialogs.CancelFile();
        }
        // The command goes on unless the save it asked for did not happen.
        const bool goesOn = !c.answerYes || c.chooseSaveFile;
        // Open reaches its own file dialog only when it goes on. With Yes and a cancelled save
        // goesOn is false, so no answer is queued for a dialog that must not appear.
        const bool openDialog = c.command == Id::kFileOpen && goesOn;
        if (openDialog)
            dialogs.CancelFile();
        Menu(c.command);

        const auto questions = dialogs.Boxes(AppBox::Kind::Question);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, kUnsavedQuestion);
        EXPECT_EQ(questions[0].caption, kBaseTitle);
        EXPECT_EQ(questions[0].owner, PromptOwner::MainWindow);
        const auto fileDialogs = dialogs.Boxes(AppBox::Kind::FileDialog);
        // Yes brings the Save dialog, and an Open that goes on brings its own. "New, No" gives 0 +
        // 0, "Open, Yes, save cancelled" 1 + 0, and "Open, Yes, saved, open cancelled" 1 + 1 = 2.
        std::size_t expectedDialogs = (c.answerYes ? 1u : 0u) + (openDialog ? 1u : 0u);
        EXPECT_EQ(fileDialogs.size(), expectedDialogs);
        if (c.answerYes) {
            EXPECT_EQ(fileDialogs[0].caption, LoadResString(StringId::kSaveTitle));
        }
        EXPECT_EQ(std::filesystem::exists(folder / "kept.rbk"), c.chooseSaveFile);
        EXPECT_EQ(Value(&S::clientCount), c.dataAfterwards ? "4" : "0");
        EXPECT_EQ(Frame().Caption(), std::string(kBaseTitle) + c.captionTail);
        // An answer left in the queue would mean that a box the script expected never opened.
        EXPECT_EQ(dialogs.PendingAnswers(), 0u);
    }
}

TEST_F(CommandFlowsTest, OpenLoadsTheFileAndNamesItAndNewThenAsks) {
    Import(Met());
    SaveAs(folder / "book.rbk");
    // No answer is scripted, since the data has just been saved. The zero below shows that New
    // went ahead.
    Menu(Id::kFileNew);
    EXPECT_EQ(Value(&S::clientCount), "0");
    EXPECT_EQ(Frame().Caption(), kBaseTitle);

    dialogs.Clear();
    dialogs.ChooseFile(folder / "book.rbk");
    Key('O', true);
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::FileDialog).at(0).caption,
              LoadResString(StringId::kOpenTitle));
    EXPECT_EQ(Value(&S::clientCount), "4");
    EXPECT_EQ(Value(&S::importTotal), "0"); // loading resets the import section
    EXPECT_EQ(Frame().Caption(), std::string(kBaseTitle) + " - book.rbk");
    EXPECT_TRUE(MenuEnabled(Id::kFileSave));

    // Loaded counts as not saved: New asks.
    dialogs.Clear();
    // No lets New go on without saving, so the title falls back to the base text.
    dialogs.AnswerNo();
    Key('N', true);
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 1u);
    EXPECT_EQ(Frame().Caption(), kBaseTitle);
}

TEST_F(CommandFlowsTest, OpenOfAFileThatIsNoCreditFileReportsItAndForgetsThePreviousFile) {
    Import(Met());
    SaveAs(folder / "book.rbk");
    // Sixty-four equal letters, which Open must refuse as no credit file. The data was saved just
    // before, so the refusal is the one message expected.
    WriteBytes(folder / "bad.rbk", std::vector<std::uint8_t>(64, 'x'));
    dialogs.Clear();
    dialogs.ChooseFile(folder / "bad.rbk");
    Menu(Id::kFileOpen);
    const auto messages = dialogs.Boxes(AppBox::Kind::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kNotValidRbk);
    EXPECT_EQ(messages[0].owner, PromptOwner::MainWindow);
    EXPECT_EQ(Frame().Caption(), kBaseTitle);
    // Brings data back into the store, so that a greyed Save can only come from the forgotten file
    // name and not from an empty store.
    Import(Met());
    EXPECT_FALSE(MenuEnabled(Id::kFileSave));
}

struct ExportCase {
    unsigned command;
    const char* fileName;
    const char* filter;
    std::size_t bytesPerRecord;
    std::size_t headerBytes;
};

// With four records the sizes checked below are 5 + 4 * 119 = 481, 5 + 4 * 38 = 157 and 0 + 4 * 4
// = 16 bytes.
const ExportCase kExportCases[] = {
    {Id::kExportNewMet, "clients29b.met", kClientsMetFilter, 119, 5},
    {Id::kExportOldMet, "clients.met", kClientsMetFilter, 38, 5},
    {Id::kExportTrusted, "trusted.met", "lovelace trusted.met (*.met)|*.met|All Files (*.*)|*.*||",
     4, 0},
};

TEST_F(CommandFlowsTest, EveryExportWritesItsFileAndShowsTheWindowAgain) {
    Import(Met());
    for (const ExportCase& c : kExportCases) {
        SCOPED_TRACE(c.fileName);
        // Hidden first, so that a visible window afterwards is the command's doing.
        ShowWindow(Window(), SW_HIDE);
        dialogs.Clear();
        // The prefix keeps the old-layout export, whose proposed name is clients.met, from
        // overwriting the file of that name that the import read.
        const std::string target = folder / (std::string("out-") + c.fileName);
        dialogs.ChooseFile(target);
        Menu(c.command);
        const auto fileDialogs = dialogs.Boxes(AppBox::Kind::FileDialog);
        ASSERT_EQ(fileDialogs.size(), 1u);
        const FileDialogOptions& options = fileDialogs[0].options;
        EXPECT_FALSE(options.openDialog);
        EXPECT_EQ(options.title, ExportFormatOf(c.command)->title);
        EXPECT_EQ(options.initialFileName, folder.Path() + "\\" + c.fileName);
        EXPECT_EQ(options.filter, c.filter);
        EXPECT_EQ(options.defaultExtension, "*.met");
        EXPECT_EQ(std::filesystem::file_size(target), c.headerBytes + 4 * c.bytesPerRecord);
        EXPECT_TRUE(IsWindowVisible(Window()));

        // Cancelled: nothing written, the window shown all the same.
        ShowWindow(Window(), SW_HIDE);
        dialogs.CancelFile();
        // Takes away the file of the first run, so that one found after the cancelled run could
        // only be newly written.
        std::filesystem::remove(target);
        Menu(c.command);
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_TRUE(IsWindowVisible(Window()));
    }
    // Exporting does not count as saving: after all the exports the data is still marked unsaved.
    EXPECT_FALSE(app->document.app.isSaved);
}

TEST_F(CommandFlowsTest, AnOldLayoutImportTakesTheTrustedMetBesideIt) {
    const auto records = SampleRecords(3);
    WriteBytes(folder / "old.met", OldMetBytes(records));
    WriteBytes(folder / "trusted.met", TrustedBytes(records));
    Import(folder / "old.met", true);
    const auto questions = dialogs.Boxes(AppBox::Kind::Question);
    // The import's own question comes first and the one about trusted.met second. Both files hold
    // the same three records, and the counters must say 3, not 6.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].text, kTrustedQuestion);
    EXPECT_EQ(Value(&S::clientCount), "3");
    EXPECT_EQ(Value(&S::importTotal), "3");
}

TEST_F(CommandFlowsTest, AFileThatEndsEarlyShowsItsClaimedCountUnsigned) {
    // A header that claims more than two thousand million records reads as such, not negative.
    WriteBytes(folder / "short.met", NewMetBytes(SampleRecords(2), 3000000000u));
    // The claimed 3000000000 lies above 2147483647, the largest signed 32-bit number, and would
    // read as -1294967296 if taken as signed. The two records present are still imported.
    Import(folder / "short.met");
    EXPECT_EQ(Value(&S::importTotal), "3000000000 / 2");
    EXPECT_EQ(Value(&S::clientCount), "2");
}

struct CloseCase {
    const char* name;
    void (*close)(CommandFlowsTest&);
};

// Four roads to the same question: menu, shortcut key, and the two messages Windows sends for the
// close box and for Alt+F4.
const CloseCase kCloseCases[] = {
    {"Exit", [](CommandFlowsTest& t) { t.Menu(Id::kAppExit); }},
    {"Ctrl+X", [](CommandFlowsTest& t) { t.Key('X', true); }},
    {"the close box",
     [](CommandFlowsTest& t) {
         // SendMessage calls the window procedure directly, and Pump then handles whatever was
         // posted to the queue meanwhile.
         SendMessageW(t.Window(), WM_CLOSE, 0, 0);
         t.Pump();
     }},
    {"Alt+F4",
     [](CommandFlowsTest& t) {
         // The default window procedure turns SC_CLOSE into WM_CLOSE, so this arrives at the same
         // place as the close box, provided the window passes the command on.
         SendMessageW(t.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
         t.Pump();
     }},
};

TEST_F(CommandFlowsTest, EveryWayOfClosingAsksAboutUnsavedDataAndACancelledSaveKeepsTheWindow) {
    for (const CloseCase& c : kCloseCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Import(Met());
        dialogs.Clear();
        dialogs.AnswerYes();
        dialogs.CancelFile();
        c.close(*this);
        const auto questions = dialogs.Boxes(AppBox::Kind::Question);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, kUnsavedQuestion);
        EXPECT_TRUE(IsWindow(Window()));
        EXPECT_EQ(Value(&S::clientCount), "4");

        dialogs.Clear();
        dialogs.AnswerNo();
        // The same way of closing again, now answered No: the attempt cancelled before must not
        // have stopped the window from asking or from closing.
        c.close(*this);
        EXPECT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 1u);
        // The window is gone at this point, so the TearDown that follows finds it already
        // destroyed.
        EXPECT_FALSE(IsWindow(Window()));
    }
}

TEST_F(CommandFlowsTest, TheLogoAndHelpAboutOpenTheAboutBoxAndF6DoesNothing) {
    Menu(Id::kLogo);
    Menu(Id::kAppAbout);
    EXPECT_EQ(dialogs.Boxes(AppBox::Kind::About).size(), 2u);
    dialogs.Clear();
    Key(VK_F6, false);
    // The third argument adds Shift, which makes this the shortcut of the previous pane. Both keys
    // are in the accelerator table, yet neither may open a box or close the window.
    Key(VK_F6, false, true);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(IsWindow(Window()));
}
