// Import from file and the exports through the real window: the report's cells, the boxes owned
// by the frame, the wait cursor, and the window shown again. Their flows are the application
// tests'.

#include "ByteFile.h"
#include "Messages.h"
#include "ShellFixture.h"
#include "StringTable.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>
#include <filesystem>

using S = CreditStats;

TEST_F(ShellTest, ImportOfAnOldFileWithItsTrustedMetFillsTheReportAndEnablesSaveAs) {
    auto records = SampleRecords(3);
    records.insert(records.begin() + 1, CreditRecord{}); // an empty record
    WriteBytes(folder / "clients.met", OldMetBytes(records));
    WriteBytes(folder / "trusted.met", TrustedBytes({5, 0, 7, 0}));

    QTreeWidgetItem* clientsRow = frame->infoView->listCtrl->topLevelItem(
        static_cast<int>(ReportRowOf(&S::importTotal).value()));
    Import(folder / "clients.met", true);

    ASSERT_EQ(dialogs.boxes.size(), 3u);
    const ShellBox& dialog = dialogs.boxes[0];
    EXPECT_EQ(dialog.kind, ShellBox::Kind::FileDialog);
    EXPECT_EQ(dialog.caption, LoadResString(StringId::kImportTitle));
    EXPECT_TRUE(dialog.request.openDialog);
    EXPECT_TRUE(dialog.request.fileMustExist);
    EXPECT_TRUE(dialog.request.pathMustExist);
    EXPECT_EQ(dialog.request.initialFileName, folder.Path() + "/*.met");
    EXPECT_EQ(dialog.request.defaultExtension, "met");
    ASSERT_EQ(dialog.request.filters.size(), 2u);
    EXPECT_EQ(dialog.request.filters[0].description, "eMule clients.met (*.met)");
    EXPECT_EQ(dialog.request.parent, frame);
    EXPECT_FALSE(dialog.parentEnabled);
    EXPECT_EQ(dialogs.boxes[1].text,
              "Old eMule (prior to 0.29b) credit format\nDo you want to import it ?");
    EXPECT_EQ(dialogs.boxes[1].owner, frame);
    EXPECT_EQ(dialogs.boxes[2].owner, frame);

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
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // the wait cursor is gone again

    EXPECT_FALSE(Enabled(CommandId::kFileSave));
    EXPECT_TRUE(Enabled(CommandId::kFileSaveAs));
    EXPECT_TRUE(Enabled(CommandId::kExportNewMet));
    EXPECT_TRUE(Enabled(CommandId::kExportOldMet));
    EXPECT_TRUE(Enabled(CommandId::kExportTrusted));
    EXPECT_FALSE(Enabled(CommandId::kImportDirectory));
    EXPECT_TRUE(frame->isEnabled());
}

TEST_F(ShellTest, ATrustedMetThatCannotBeOpenedIsReportedInABoxOwnedByTheWindow) {
    WriteBytes(folder / "clients.met", OldMetBytes(SampleRecords(2)));
    const std::string trusted = folder / "trusted.met";
    std::filesystem::create_directory(trusted); // there, but no file to read
    CByteFile probe;
    ASSERT_FALSE(probe.Open(trusted, CByteFile::Mode::Read));

    Import(folder / "clients.met", true);
    const auto reports = Boxes(ShellBox::Kind::Message);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, Messages::TrustedNotImported(trusted, probe.OpenFailureCause()));
    EXPECT_EQ(reports[0].caption, Messages::kFileError);
    EXPECT_EQ(reports[0].icon, BoxIcon::Warning);
    EXPECT_EQ(reports[0].owner, frame);
    EXPECT_EQ(Value(&S::clientCount).toStdString(), "2") << "the import went on";
}

TEST_F(ShellTest, ExportWritesTheChosenFileAndACancelledOneStillShowsTheWindow) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(3)));
    Import(folder / "clients.met");
    dialogs.Clear();

    dialogs.ChooseFile(folder / "out"); // typed without an extension
    frame->RunCommand(CommandId::kExportTrusted);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, ExportFormatOf(CommandId::kExportTrusted)->title);
    EXPECT_EQ(dialogs.boxes[0].request.filters.at(0).description, "lovelace trusted.met (*.met)");
    EXPECT_EQ(ReadBytes(folder / "out.met").size(), 3u * 4);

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
    QCoreApplication::processEvents();
    QTreeWidget* list = frame->infoView->listCtrl;
    const int clients = static_cast<int>(ReportRowOf(&S::importTotal).value());
    const int newClients = static_cast<int>(ReportRowOf(&S::importNew).value());
    EXPECT_EQ(list->topLevelItem(clients)->text(1).toStdString(), "25");
    EXPECT_EQ(list->topLevelItem(newClients)->text(1).toStdString(), "25");

    app->appState.stats.importRead = 7;
    app->RefreshInfoView();
    frame->grab(); // painting shows the current values without waiting for the event loop
    EXPECT_EQ(list->topLevelItem(clients)->text(1).toStdString(), "25 / 7");
}

TEST_F(ShellTest, ScreenshotOfTheMainWindowAfterAnImport) {
    auto records = SampleRecords(40);
    records.push_back(CreditRecord{});
    WriteBytes(folder / "clients.met", NewMetBytes(records));
    Import(folder / "clients.met");
    const QPixmap shot = frame->grab();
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
    WriteBytes(folder / "clients.met",
               NewMetBytes({MakeRecord({.hash = HashFor(1), .uploaded = 1, .lastSeen = 2})}));
    Import(folder / "old.met");
    dialogs.Clear();
    Import(folder / "clients.met");
    const auto questions = Boxes(ShellBox::Kind::Question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_FALSE(questions[0].noIsDefault) << "the import's own question keeps Yes";
    const auto notes = Boxes(ShellBox::Kind::Message);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].owner, frame);
    EXPECT_EQ(notes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(notes[0].text.find("1 client now has less credit"), 0u) << notes[0].text;

    peers.running[folder.Dir()] = Peer::AMule;
    WriteBytes(folder / "notes", {'x'});
    dialogs.Clear();
    dialogs.ChooseFile(folder / "clients.met");
    frame->RunCommand(CommandId::kExportNewMet);
    dialogs.ChooseFile(folder / "notes");
    frame->RunCommand(CommandId::kFileSaveAs);
    const auto asked = Boxes(ShellBox::Kind::Question);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text,
              "aMule is running and will overwrite this file when it next saves. Export anyway?");
    EXPECT_EQ(asked[1].caption, "Save As ?");
    for (const ShellBox& box : asked) {
        EXPECT_TRUE(box.noIsDefault) << box.text;
        EXPECT_EQ(box.owner, frame);
    }
}
