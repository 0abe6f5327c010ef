// Import from file and the three exports, through the real window.

#include "CommandIds.h"
#include "ShellFixture.h"
#include "TestRecords.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>
#include <filesystem>

// The four records are key 1, an empty one, key 2 and key 3, and the tips line up with them as 5,
// 0, 7, 0. The report must then show 4 clients read, 1 of them empty, 3 new, and 2 with a TIP,
// because only 5 and 7 are non-zero.
TEST_F(ShellTest, ImportOfAnOldFileWithItsTrustedMetFillsTheReportAndEnablesSaveAs) {
    auto records = SampleRecords(3);
    records.insert(records.begin() + 1, CreditRecord{}); // an empty record
    WriteBytes(folder / "clients.met", OldMetBytes(records));
    WriteBytes(folder / "trusted.met", TrustedBytes({5, 0, 7, 0}));

    // Taken before the import so that the same pointer can be compared afterwards.
    QTreeWidgetItem* row9 = frame->infoView->listCtrl->topLevelItem(9);
    Import(folder / "clients.met", true);

    // The order is file dialog, format question, trusted.met question. This has to be fatal,
    // because the checks below index all three boxes.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    const ShellBox& dialog = dialogs.boxes[0];
    EXPECT_EQ(dialog.kind, ShellBox::Kind::FileDialog);
    EXPECT_EQ(dialog.caption, "Import a eMule clients.met");
    EXPECT_TRUE(dialog.request.openDialog);
    EXPECT_TRUE(dialog.request.fileMustExist);
    EXPECT_TRUE(dialog.request.pathMustExist);
    EXPECT_EQ(dialog.request.initialFileName, folder.Path() + "/*.met");
    EXPECT_EQ(dialog.request.defaultExtension, "met");
    ASSERT_EQ(dialog.request.filters.size(), 2u);
    EXPECT_EQ(dialog.request.filters[0].description, "eMule clients.met (*.met)");
    // The main window is disabled while the dialog is up; the last check of this test makes sure
    // it was enabled again.
    EXPECT_FALSE(dialog.parentEnabled);
    EXPECT_EQ(dialogs.boxes[1].text,
              "Old eMule (prior to 0.29b) credit format\nDo you want to import it ?");
    EXPECT_EQ(dialogs.boxes[1].caption, "Import ?");
    EXPECT_EQ(dialogs.boxes[1].owner, frame);
    EXPECT_EQ(dialogs.boxes[2].text, "There is also a trusted.met\nDo you want to import it too ?");

    EXPECT_EQ(Value(2).toStdString(), "3");
    // Sample records 1 and 3 carry a SUI block, yet an import in the old format reports none.
    EXPECT_EQ(Value(3).toStdString(), "0");
    EXPECT_EQ(Value(4).toStdString(), "2");
    EXPECT_EQ(Value(9).toStdString(), "4");
    EXPECT_EQ(Value(11).toStdString(), "2");
    EXPECT_EQ(Value(12).toStdString(), "1");
    EXPECT_EQ(Value(14).toStdString(), "3");
    EXPECT_EQ(Value(15).toStdString(), "0");
    // The values were rewritten in place, not rebuilt.
    EXPECT_EQ(frame->infoView->listCtrl->topLevelItem(9), row9);
    EXPECT_EQ(frame->infoView->listCtrl->topLevelItemCount(), 16);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // the wait cursor is gone again

    EXPECT_TRUE(app->appState.hasData);
    EXPECT_FALSE(app->appState.isSaved);
    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_TRUE(Enabled(CommandId::kFileSaveAs));
    EXPECT_TRUE(Enabled(CommandId::kExportNewMet));
    EXPECT_TRUE(Enabled(CommandId::kExportOldMet));
    EXPECT_TRUE(Enabled(CommandId::kExportTrusted));
    EXPECT_FALSE(Enabled(CommandId::kImportDirectory));
    EXPECT_TRUE(frame->isEnabled());
}

// Of keys 1 to 5 the odd ones carry a SUI block, which gives the 3 in rows 3 and 10. The second
// import finds all five keys again, so the total stays at 5 and nothing is new.
TEST_F(ShellTest, ImportOfANewFileCountsItsSuiBlocksAndASecondImportUpdates) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(5)));
    Import(folder / "clients.met");
    EXPECT_EQ(Value(2).toStdString(), "5");
    EXPECT_EQ(Value(3).toStdString(), "3");
    EXPECT_EQ(Value(10).toStdString(), "3");
    EXPECT_EQ(Value(14).toStdString(), "5");
    Import(folder / "clients.met");
    EXPECT_EQ(Value(2).toStdString(), "5");
    EXPECT_EQ(Value(14).toStdString(), "0");
    // 3 and not 5: finding a key again is not enough to count the client as updated.
    EXPECT_EQ(Value(15).toStdString(), "3");
}

TEST_F(ShellTest, ImportGetsTheFileNameAndItsFolderWithTheSeparator) {
    std::filesystem::create_directories(folder / "data/x");
    WriteBytes(folder / "data/x/clients.met", OldMetBytes(SampleRecords(2)));
    // Both tips are non-zero, so both clients count towards row 4 even though the values are
    // equal.
    WriteBytes(folder / "data/x/trusted.met", TrustedBytes({9, 9}));
    // The second Yes is queued for the trusted.met question, which is asked only if that file is
    // found.
    Import(folder / "data/x/clients.met", true);
    // trusted.met was found beside the file, so the folder arrived with its "/".
    ASSERT_EQ(Boxes(ShellBox::Kind::Question).size(), 2u);
    EXPECT_EQ(Value(4).toStdString(), "2");
}

// Both halves start from a saved state, as isSaved would be false after the import alone.
// Cancelling the file dialog must keep the flag, while choosing a file and then declining the
// format question must clear it.
TEST_F(ShellTest, CancellingTheImportChangesNothingAndAnsweringNoStillMarksUnsaved) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(2)));
    Import(folder / "clients.met");
    dialogs.ChooseFile(folder / "saved.rbk");
    frame->RunCommand(CommandId::kFileSaveAs);
    // Without a flag that is true here, the final EXPECT_FALSE would pass whatever the command
    // did.
    ASSERT_TRUE(app->appState.isSaved);

    dialogs.CancelFile();
    frame->RunCommand(CommandId::kImportFile);
    EXPECT_TRUE(app->appState.isSaved);

    dialogs.ChooseFile(folder / "clients.met");
    dialogs.AnswerNo();
    frame->RunCommand(CommandId::kImportFile);
    EXPECT_FALSE(app->appState.isSaved);
}

// A clients.met whose header count (claimed) differs from the number of records written after it
// (present), with the text expected in the Clients row.
struct ShortFileCase {
    std::uint32_t claimed;
    std::uint32_t present;
    const char* shown;
};

class ShortFileTest : public ShellTest, public ::testing::WithParamInterface<ShortFileCase> {};

// For the case 5 and 3 the header announces five records but the data ends after three. The import
// must report the error once, keep the three records it could read, and show both numbers as "5 /
// 3".
TEST_P(ShortFileTest, ClientsRowShowsTheClaimedCountAndWhatWasRead) {
    WriteBytes(folder / "clients.met",
               NewMetBytes(SampleRecords(GetParam().present), GetParam().claimed));
    Import(folder / "clients.met");
    EXPECT_EQ(Value(9).toStdString(), GetParam().shown);
    // Only message boxes are counted here; the file dialog and the format question are recorded
    // under other kinds.
    const auto warnings = Boxes(ShellBox::Kind::Message);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "Error while reading");
    EXPECT_EQ(Value(2).toStdString(), std::to_string(GetParam().present));
}

// Read as a signed 32-bit number, the last claim would come out as -294967296.
INSTANTIATE_TEST_SUITE_P(Counts, ShortFileTest,
                         ::testing::Values(ShortFileCase{5, 3, "5 / 3"},
                                           ShortFileCase{100, 57, "100 / 57"},
                                           // Counts are unsigned, however large the claim.
                                           ShortFileCase{4000000000u, 1, "4000000000 / 1"}));

// One export command with the dialog it must open and the size of the file it must write. A
// clients.met header takes 5 bytes, the version byte and a 4-byte count; trusted.met has no
// header, so its version is -1 and its first byte is not checked.
struct ExportCase {
    unsigned command;
    const char* title;
    const char* initialName;
    const char* filterDescription;
    std::size_t bytesPerRecord;
    std::size_t headerBytes;
    int version; // first byte, or -1 for none
};

class ExportTest : public ShellTest, public ::testing::WithParamInterface<ExportCase> {
  protected:
    // The base SetUp has to come first, since it starts the program that the import runs in.
    // Clearing the dialogs afterwards drops the boxes of that import, so each test sees only those
    // of its own export.
    void SetUp() override {
        ShellTest::SetUp();
        WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(3)));
        Import(folder / "clients.met");
        dialogs.Clear();
    }
};

TEST_P(ExportTest, WritesTheChosenFileAfterItsOwnDialog) {
    const ExportCase& c = GetParam();
    // An export that appended to these nine bytes would fail the size check: trusted.met would
    // have 21 bytes instead of 12.
    WriteBytes(folder / "out.met", {1, 2, 3, 4, 5, 6, 7, 8, 9}); // replaced without a question
    dialogs.ChooseFile(folder / "out.met");
    frame->RunCommand(c.command);
    // Exactly one box, although the file exists: no overwrite question may follow the file dialog.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const ShellBox& dialog = dialogs.boxes[0];
    EXPECT_EQ(dialog.caption, c.title);
    EXPECT_FALSE(dialog.request.openDialog);
    EXPECT_FALSE(dialog.request.overwritePrompt);
    EXPECT_EQ(dialog.request.initialFileName, folder.Path() + c.initialName);
    ASSERT_FALSE(dialog.request.filters.empty());
    EXPECT_EQ(dialog.request.filters[0].description, c.filterDescription);

    const auto bytes = ReadBytes(folder / "out.met");
    // With three records this gives 5 + 3 * 119 = 362 bytes for the new format, 5 + 3 * 38 = 119
    // for the old one and 3 * 4 = 12 for trusted.met.
    EXPECT_EQ(bytes.size(), c.headerBytes + 3 * c.bytesPerRecord);
    if (c.version >= 0) {
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], c.version);
    }
    // The import in SetUp left the flag false, so this catches an export that sets it.
    EXPECT_FALSE(app->appState.isSaved); // exports leave the flag alone
    EXPECT_TRUE(frame->isVisible());
}

TEST_P(ExportTest, CancelledDialogWritesNothingAndShowsTheWindow) {
    // Hidden first, so that a visible window at the end shows that the command brought it back
    // even though the dialog was cancelled.
    frame->hide();
    dialogs.CancelFile();
    frame->RunCommand(GetParam().command);
    EXPECT_FALSE(FileExists(folder / "out.met"));
    EXPECT_TRUE(frame->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ExportTest,
    ::testing::Values(ExportCase{CommandId::kExportNewMet, "Export to a eMule0.29b clients.met",
                                 "/clients29b.met", "eMule clients.met (*.met)", 119, 5, 0x12},
                      ExportCase{CommandId::kExportOldMet, "Export to a old eMule clients.met",
                                 "/clients.met", "eMule clients.met (*.met)", 38, 5, 0x11},
                      ExportCase{CommandId::kExportTrusted, "Export to a lovelace trusted.met",
                                 "/trusted.met", "lovelace trusted.met (*.met)", 4, 0, -1}));

// The report notes each refresh and writes the cells once the event loop or a paint comes.
TEST_F(ShellTest, TheListShowsTheLastValuesOnceTheCommandHasEnded) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(25)));
    Import(folder / "clients.met");
    // The cells are read straight from the list items below, so the pending write has to happen
    // first.
    QCoreApplication::processEvents();
    QTreeWidget* list = frame->infoView->listCtrl;
    EXPECT_EQ(list->topLevelItem(9)->text(1).toStdString(), "25");
    EXPECT_EQ(list->topLevelItem(14)->text(1).toStdString(), "25");

    // The Clients row shows a single number while the claimed and the read count agree. Lowering
    // only the read count to 7 leaves the claim at 25 and turns the cell into "25 / 7".
    app->appState.stats.importRead = 7;
    app->RefreshInfoView();
    frame->grab(); // painting shows the current values without waiting for the event loop
    EXPECT_EQ(list->topLevelItem(9)->text(1).toStdString(), "25 / 7");
}

TEST_F(ShellTest, ScreenshotOfTheMainWindowAfterAnImport) {
    auto records = SampleRecords(40);
    records.push_back(CreditRecord{});
    WriteBytes(folder / "clients.met", NewMetBytes(records));
    Import(folder / "clients.met");
    const QPixmap shot = frame->grab();
    // grab() measures in device pixels and size() in logical ones, so the two agree at a device
    // pixel ratio of 1.
    EXPECT_EQ(shot.size(), frame->size());
    // QPixmap::save does not create folders. The picture goes here and not into the test folder,
    // which is removed when the test ends.
    std::filesystem::create_directories(RATIOBOOKS_SCREENSHOT_DIR);
    const std::string path = std::string(RATIOBOOKS_SCREENSHOT_DIR) + "/main-window.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(path)));
    EXPECT_TRUE(FileExists(path));
}
