// Import from file and the exports through the real window: the report's cells, the menus, and
// the window shown again. Their flows are the application tests', the real dialogs and the wait
// cursor QtDialogsTest's.

#include "ShellFixture.h"
#include "StringTable.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>
#include <filesystem>

using S = CreditStats;

TEST_F(ShellTest, ImportOfAnOldFileWithItsTrustedMetFillsTheReportAndEnablesSaveAs) {
    auto records = SampleRecords(3);
    // Put second, not last, so that the records after it have to be read correctly past the empty
    // one.
    records.insert(records.begin() + 1, CreditRecord{}); // an empty record
    WriteBytes(folder / "clients.met", OldMetBytes(records));
    // Four values for the four records, the empty one included. Two of them are not zero, which
    // gives the 2 in clientsWithTip and importWithTip.
    WriteBytes(folder / "trusted.met", TrustedBytes({5, 0, 7, 0}));

    // The item is fetched before the import, so that its address can be compared afterwards.
    QTreeWidgetItem* clientsRow = frame->infoView->listCtrl->topLevelItem(
        static_cast<int>(ReportRowOf(&S::importTotal).value()));
    Import(folder / "clients.met", true);

    ASSERT_EQ(dialogs.boxes.size(), 3u);
    const AppBox& dialog = dialogs.boxes[0];
    EXPECT_EQ(dialog.kind, AppBox::Kind::FileDialog);
    EXPECT_EQ(dialog.caption, LoadResString(StringId::kImportTitle));
    EXPECT_EQ(dialog.owner, PromptOwner::MainWindow);
    EXPECT_EQ(dialogs.boxes[1].text,
              "Old eMule (prior to 0.29b) credit format\nDo you want to import it ?");
    EXPECT_EQ(dialogs.boxes[1].owner, PromptOwner::MainWindow);
    EXPECT_EQ(dialogs.boxes[2].owner, PromptOwner::MainWindow);

    // Each counter is named by a pointer to its member, from which Value() finds the cell. The
    // figures add up: 3 new and 1 empty make 4 read from the file, and the empty one does not
    // become a client.
    const std::pair<std::uint32_t S::*, const char*> shown[] = {
        {&S::clientCount, "3"}, {&S::clientsWithSui, "0"}, {&S::clientsWithTip, "2"},
        {&S::importTotal, "4"}, {&S::importWithSui, "0"},  {&S::importWithTip, "2"},
        {&S::importEmpty, "1"}, {&S::importNew, "3"},      {&S::importUpdated, "0"},
    };
    for (const auto& [counter, text] : shown)
        EXPECT_EQ(Value(counter).toStdString(), text);
    // The values were rewritten in place, not rebuilt.
    EXPECT_EQ(frame->infoView->listCtrl->topLevelItem(
                  static_cast<int>(ReportRowOf(&S::importTotal).value())),
              clientsRow);
    EXPECT_EQ(frame->infoView->listCtrl->topLevelItemCount(), 16);
    EXPECT_EQ(dialogs.busyDepth, 0); // the wait cursor is gone again

    // There is data but no file name yet, so Save stays disabled while Save As and the exports are
    // enabled.
    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_TRUE(Enabled(CommandId::kFileSaveAs));
    EXPECT_TRUE(Enabled(CommandId::kExportNewMet));
    EXPECT_TRUE(Enabled(CommandId::kExportOldMet));
    EXPECT_TRUE(Enabled(CommandId::kExportTrusted));
    EXPECT_FALSE(Enabled(CommandId::kImportDirectory));
    EXPECT_TRUE(frame->isEnabled());
}

TEST_F(ShellTest, ExportWritesTheChosenFileAndACancelledOneStillShowsTheWindow) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(3)));
    Import(folder / "clients.met");
    dialogs.Clear();

    dialogs.ChooseFile(folder / "out.met");
    frame->RunCommand(CommandId::kExportTrusted);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, ExportFormatOf(CommandId::kExportTrusted)->title);
    // This format has no header: four bytes for each of three clients, 12 in all.
    EXPECT_EQ(ReadBytes(folder / "out.met").size(), 3u * 4);

    // Hidden by hand, so that the window can be visible afterwards only because the command showed
    // it, even with its dialog cancelled.
    frame->hide();
    dialogs.CancelFile();
    frame->RunCommand(CommandId::kExportNewMet);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isEnabled());
}

// The report notes each refresh and writes the cells once the event loop or a paint comes.
TEST_F(ShellTest, TheListShowsTheLastValuesOnceTheCommandHasEnded) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(25)));
    Import(folder / "clients.met");
    // Lets the cells noted during the import be written before they are read straight from the
    // items.
    QCoreApplication::processEvents();
    QTreeWidget* list = frame->infoView->listCtrl;
    const int clients = static_cast<int>(ReportRowOf(&S::importTotal).value());
    const int newClients = static_cast<int>(ReportRowOf(&S::importNew).value());
    EXPECT_EQ(list->topLevelItem(clients)->text(1).toStdString(), "25");
    EXPECT_EQ(list->topLevelItem(newClients)->text(1).toStdString(), "25");

    app->appState.stats.importRead = 7;
    // Notes the refresh without writing the cells. No events are processed after it, so the new
    // text has to come from the paint in grab().
    app->RefreshInfoView();
    frame->grab(); // painting shows the current values without waiting for the event loop
    // With importRead at 7 the cell shows both figures, the total of 25 and the 7.
    EXPECT_EQ(list->topLevelItem(clients)->text(1).toStdString(), "25 / 7");
}

TEST_F(ShellTest, ScreenshotOfTheMainWindowAfterAnImport) {
    auto records = SampleRecords(40);
    records.push_back(CreditRecord{});
    WriteBytes(folder / "clients.met", NewMetBytes(records));
    Import(folder / "clients.met");
    const QPixmap shot = frame->grab();
    // Compared in device-independent pixels, as on a scaled screen the picture has more pixels
    // than the window's size says.
    EXPECT_EQ(shot.deviceIndependentSize().toSize(), frame->size());
    std::filesystem::create_directories(RATIOBOOKS_SCREENSHOT_DIR);
    const std::string path = std::string(RATIOBOOKS_SCREENSHOT_DIR) + "/main-window.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(path)));
    EXPECT_TRUE(FileExists(path));
}

// Enter presses No where Yes may cost a file: the peers' questions and the replacement ones; the
// import's questions keep Yes. The note after an import that lowered credit is the frame's box.
TEST_F(ShellTest, QuestionsThatMayCostAFileDefaultToNoAndALoweringImportIsNoted) {
    WriteBytes(folder / "old.met",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 9000, .lastSeen = 1})}));
    // The same hash with a later lastSeen but an upload of 1 instead of 9000: the import takes the
    // newer record, and the client's credit goes down.
    WriteBytes(folder / "clients.met",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 1, .lastSeen = 2})}));
    Import(folder / "old.met");
    dialogs.Clear();
    Import(folder / "clients.met");
    const auto questions = dialogs.Boxes(AppBox::Kind::Question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_FALSE(NoIsDefault(questions[0].question.value()))
        << "the import's own question keeps Yes";
    const auto notes = dialogs.Boxes(AppBox::Kind::Message);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].owner, PromptOwner::MainWindow);
    EXPECT_EQ(notes[0].icon, BoxIcon::Warning);
    // A position of 0 means that the note begins with this sentence.
    EXPECT_EQ(notes[0].text.find("1 client now has less credit"), 0u) << notes[0].text;

    // Two different reasons to ask: a peer that runs in the folder the export goes to, and an
    // existing file "notes" that Save As would replace.
    peers.running[folder.Dir()] = Peer::AMule;
    WriteBytes(folder / "notes", {'x'});
    dialogs.Clear();
    dialogs.ChooseFile(folder / "clients.met");
    frame->RunCommand(CommandId::kExportNewMet);
    dialogs.ChooseFile(folder / "notes");
    frame->RunCommand(CommandId::kFileSaveAs);
    const auto asked = dialogs.Boxes(AppBox::Kind::Question);
    // The questions come in the order of the commands, the export's first and then that of Save
    // As.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text,
              "aMule is running and will overwrite this file when it next saves. Export anyway?");
    EXPECT_EQ(asked[1].caption, "Save As ?");
    for (const AppBox& box : asked) {
        EXPECT_TRUE(NoIsDefault(box.question.value())) << box.text;
        EXPECT_EQ(box.owner, PromptOwner::MainWindow);
    }
}
