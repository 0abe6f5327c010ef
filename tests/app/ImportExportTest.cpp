// Import from file and the three exports.

#include "DocumentFixture.h"
#include "Messages.h"
#include "StringTable.h"

#include <filesystem>

using S = CreditStats;

// These tests import clients.met files through the scripted file dialog and check the questions
// asked, the rows of statistics and the saved flag, then run the three exports over imported data.
// The files are built in the test folder from sample records, in the old or the new layout and,
// where needed, with a trusted.met beside them. An import counts what it read apart from what the
// collection holds, so both sets of rows are checked. The export suite imports three records first
// and clears the boxes, so that each test sees only the export's own.
TEST_F(DocumentTest, ImportOfAnOldFileWithItsTrustedMetCountsAndEnablesSaveAs) {
    auto records = SampleRecords(3);
    records.insert(records.begin() + 1, CreditRecord{}); // an empty record
    WriteBytes(folder / "clients.met", OldMetBytes(records));
    // One value for each record, in file order: 5 goes to the first record, 0 to the empty one, 7
    // to the third and 0 to the last. That gives two records with a tip.
    WriteBytes(folder / "trusted.met", TrustedBytes({5, 0, 7, 0}));

    Import(folder / "clients.met", true);

    // The order is fixed: the file dialog, then the question about the old format, then the one
    // about trusted.met.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    const AppBox& dialog = dialogs.boxes[0];
    EXPECT_EQ(dialog.kind, AppBox::Kind::FileDialog);
    EXPECT_EQ(dialog.caption, LoadResString(StringId::kImportTitle));
    EXPECT_TRUE(dialog.options.openDialog);
    // Opening needs a file that exists, so it has one flag more than the save dialogs.
    EXPECT_EQ(dialog.options.flags,
              DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly | DialogFlag::kFileMustExist);
    EXPECT_EQ(dialog.options.initialFileName, Joined(folder.Path(), "*.met"));
    EXPECT_EQ(dialog.options.defaultExtension, "*.met");
    EXPECT_EQ(dialog.options.filter, kClientsMetFilter);
    EXPECT_EQ(dialog.owner, PromptOwner::MainWindow);
    EXPECT_EQ(dialogs.boxes[1].text,
              "Old eMule (prior to 0.29b) credit format\nDo you want to import it ?");
    EXPECT_EQ(dialogs.boxes[1].question, Question::ImportFormat);
    EXPECT_EQ(dialogs.boxes[1].caption, "Import ?");
    EXPECT_EQ(dialogs.boxes[1].owner, PromptOwner::MainWindow);
    EXPECT_EQ(dialogs.boxes[2].text, "There is also a trusted.met\nDo you want to import it too ?");
    EXPECT_EQ(dialogs.boxes[2].question, Question::ImportTrusted);

    EXPECT_EQ(Value(&S::clientCount), "3");
    // The old layout has no room for a SUI, so none can arrive with this file.
    EXPECT_EQ(Value(&S::clientsWithSui), "0");
    EXPECT_EQ(Value(&S::clientsWithTip), "2");
    // Four records were read: one is empty and left out, the other three are new, which agrees
    // with the client count of 3.
    EXPECT_EQ(Value(&S::importTotal), "4");
    EXPECT_EQ(Value(&S::importWithTip), "2");
    EXPECT_EQ(Value(&S::importEmpty), "1");
    EXPECT_EQ(Value(&S::importNew), "3");
    EXPECT_EQ(Value(&S::importUpdated), "0");
    EXPECT_EQ(dialogs.busyDepth, 0); // the busy indicator is gone again

    EXPECT_TRUE(State().hasData);
    EXPECT_FALSE(State().isSaved);
    // Save needs a native file to write to and an import does not provide one, so only Save As is
    // enabled.
    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_TRUE(Enabled(CommandId::kFileSaveAs));
    EXPECT_TRUE(Enabled(CommandId::kExportNewMet));
    EXPECT_TRUE(Enabled(CommandId::kExportOldMet));
    EXPECT_TRUE(Enabled(CommandId::kExportTrusted));
    EXPECT_FALSE(Enabled(CommandId::kImportDirectory));
    EXPECT_EQ(frame.shown, 0) << "the import does not show the window afterwards";
}

TEST_F(DocumentTest, ImportOfANewFileCountsItsSuiBlocksAndASecondImportUpdates) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(5)));
    Import(folder / "clients.met");
    EXPECT_EQ(Value(&S::clientCount), "5");
    EXPECT_EQ(Value(&S::clientsWithSui), "3");
    EXPECT_EQ(Value(&S::importWithSui), "3");
    EXPECT_EQ(Value(&S::importNew), "5");
    Import(folder / "clients.met");
    EXPECT_EQ(Value(&S::clientCount), "5");
    EXPECT_EQ(Value(&S::importNew), "0");
    // Every record is known by now, so none is new, but only three of the five count as updated.
    // New and updated need not add up to the total.
    EXPECT_EQ(Value(&S::importUpdated), "3");
}

TEST_F(DocumentTest, ImportGetsTheFileNameAndItsFolderWithTheSeparator) {
    std::filesystem::create_directories(folder / "data/x");
    WriteBytes(folder / "data/x/clients.met", OldMetBytes(SampleRecords(2)));
    // Both values are nonzero, so both clients must end up with a tip if the right file was read.
    WriteBytes(folder / "data/x/trusted.met", TrustedBytes({9, 9}));
    Import(folder / "data/x/clients.met", true);
    // trusted.met was found beside the file, so the folder arrived with its separator.
    ASSERT_EQ(dialogs.Boxes(AppBox::Kind::Question).size(), 2u);
    EXPECT_EQ(Value(&S::clientsWithTip), "2");
}

TEST_F(DocumentTest, ATrustedMetThatCannotBeOpenedIsReportedInABoxOwnedByTheWindow) {
    WriteBytes(folder / "clients.met", OldMetBytes(SampleRecords(2)));
    const std::string trusted = Joined(folder.Path(), "trusted.met");
    std::filesystem::create_directory(trusted); // there, but no file to read
    // The probe fails on the same path to get the platform's own wording of the cause, so the
    // expected text is not tied to one system.
    CByteFile probe;
    ASSERT_FALSE(probe.Open(trusted, CByteFile::Mode::Read));

    Import(folder / "clients.met", true);
    const auto reports = Messages();
    ASSERT_EQ(reports.size(), 1u);
    // The leading colons are needed: inside the fixture, plain Messages is the helper that returns
    // the recorded message boxes and hides the global name.
    EXPECT_EQ(reports[0].text, ::Messages::TrustedNotImported(trusted, probe.OpenFailureCause()));
    EXPECT_EQ(reports[0].caption, ::Messages::kFileError);
    EXPECT_EQ(reports[0].icon, BoxIcon::Warning);
    EXPECT_EQ(reports[0].owner, PromptOwner::MainWindow);
    EXPECT_EQ(Value(&S::clientCount), "2") << "the import went on";
}

TEST_F(DocumentTest, CancellingTheImportChangesNothingAndAnsweringNoStillMarksUnsaved) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(2)));
    Import(folder / "clients.met");
    SaveAs(folder / "saved.rbk");
    ASSERT_TRUE(State().isSaved);

    // A cancelled dialog ends the command before it touches the document, so the saved state
    // holds.
    dialogs.CancelFile();
    Run(CommandId::kImportFile);
    EXPECT_TRUE(State().isSaved);

    dialogs.ChooseFile(folder / "clients.met");
    // No refuses the format question, after the file was chosen. Nothing is imported, but the flag
    // is cleared all the same.
    dialogs.AnswerNo();
    Run(CommandId::kImportFile);
    EXPECT_FALSE(State().isSaved);
}

// The header claims one number of records and the file holds fewer; shown is the text expected in
// the import row, "claimed / read".
struct ShortFileCase {
    std::uint32_t claimed;
    std::uint32_t present;
    const char* shown;
};

class ShortFileTest : public DocumentTest, public ::testing::WithParamInterface<ShortFileCase> {};

TEST_P(ShortFileTest, ClientsRowShowsTheClaimedCountAndWhatWasRead) {
    // The second argument puts the claimed count in the header in place of the real number of
    // records.
    WriteBytes(folder / "clients.met",
               NewMetBytes(SampleRecords(GetParam().present), GetParam().claimed));
    Import(folder / "clients.met");
    EXPECT_EQ(Value(&S::importTotal), GetParam().shown);
    const auto warnings = dialogs.Boxes(AppBox::Kind::Message);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "Error while reading");
    // The records read before the file ended are kept; the warning does not undo them.
    EXPECT_EQ(Value(&S::clientCount), std::to_string(GetParam().present));
}

// 4000000000 is above 2147483647, the largest signed 32-bit value. Treated as signed it would show
// as -294967296.
INSTANTIATE_TEST_SUITE_P(Counts, ShortFileTest,
                         ::testing::Values(ShortFileCase{5, 3, "5 / 3"},
                                           ShortFileCase{100, 57, "100 / 57"},
                                           // Counts are unsigned, however large the claim.
                                           ShortFileCase{4000000000u, 1, "4000000000 / 1"}));

struct ExportCase {
    unsigned command;
    const char* initialName;
    const char* filter;
    std::size_t bytesPerRecord;
    // Bytes before the first record: 5 for both clients.met layouts, which are a version byte and
    // a four-byte count, and 0 for trusted.met.
    std::size_t headerBytes;
    int version; // first byte, or -1 for none
};

class ExportTest : public DocumentTest, public ::testing::WithParamInterface<ExportCase> {
  protected:
    // The boxes of the import are cleared so that index 0 in the tests is the export's dialog.
    void SetUp() override {
        DocumentTest::SetUp();
        WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(3)));
        Import(folder / "clients.met");
        dialogs.Clear();
    }
};

TEST_P(ExportTest, WritesTheChosenFileAfterItsOwnDialog) {
    const ExportCase& c = GetParam();
    WriteBytes(folder / "out.met", {1, 2, 3, 4, 5, 6, 7, 8, 9}); // replaced without a question
    dialogs.ChooseFile(folder / "out.met");
    Run(c.command);
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_TRUE(dialogs.Reports().empty()) << "at most the peers' note after the dialog";
    const AppBox& dialog = dialogs.boxes[0];
    EXPECT_EQ(dialog.caption, ExportFormatOf(c.command)->title);
    EXPECT_FALSE(dialog.options.openDialog);
    EXPECT_EQ(dialog.options.flags, DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly);
    EXPECT_EQ(dialog.options.initialFileName, Joined(folder.Path(), c.initialName));
    EXPECT_EQ(dialog.options.defaultExtension, "*.met");
    EXPECT_EQ(dialog.options.filter, c.filter);

    const auto bytes = ReadBytes(folder / "out.met");
    // With three records the new layout gives 5 + 3 * 119 = 362 bytes, the old one 5 + 3 * 38 =
    // 119, and trusted.met 3 * 4 = 12. An exact size also shows that nothing of the earlier
    // content was left at the end.
    EXPECT_EQ(bytes.size(), c.headerBytes + 3 * c.bytesPerRecord);
    // A trusted.met has no header, so its first byte belongs to a record and there is no version
    // to compare.
    if (c.version >= 0) {
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], c.version);
    }
    EXPECT_FALSE(State().isSaved); // exports leave the flag alone
    // The import in the set-up does not show the window, so this one time is the export's.
    EXPECT_EQ(frame.shown, 1);
}

TEST_P(ExportTest, CancelledDialogWritesNothingAndShowsTheWindow) {
    dialogs.CancelFile();
    Run(GetParam().command);
    // This test does not create out.met beforehand, so its absence shows that the cancelled export
    // wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.met"));
    EXPECT_EQ(frame.shown, 1);
}

// The old layout's records are shorter because they carry no SUI.
INSTANTIATE_TEST_SUITE_P(
    Exports, ExportTest,
    ::testing::Values(ExportCase{CommandId::kExportNewMet, "clients29b.met", kClientsMetFilter,
                                 119, 5, 0x12},
                      ExportCase{CommandId::kExportOldMet, "clients.met", kClientsMetFilter, 38, 5,
                                 0x11},
                      ExportCase{CommandId::kExportTrusted, "trusted.met",
                                 "lovelace trusted.met (*.met)|*.met|All Files (*.*)|*.*||", 4, 0,
                                 -1}));
