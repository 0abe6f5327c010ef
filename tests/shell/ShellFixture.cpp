/*
 * Gives the window tests a running program in a temporary folder, scripted dialog answers and the
 * byte images of the files they import. Start creates the application and keeps its main window in
 * frame, which TearDown and a further Start make invalid by destroying that application. Answers
 * must be queued before RunCommand, as Import and SaveAs do, because the command uses them while
 * it runs. What it showed can then be read from dialogs.boxes.
 */
#include "ShellFixture.h"

#include "ByteFile.h"
#include "TestRecords.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shell-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of the string,
    // which then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a test folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The overload with an error code does not throw on a file system error; an exception leaving
    // a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty vector, the same as an empty file.
std::vector<u8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces earlier content. The parent folder must exist, since a stream does not create it.
void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

namespace {

template <typename T> void Append(std::vector<u8>& out, const T& value) {
    const auto bytes = BytesOf(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

std::vector<u8> NewMetBytes(const std::vector<CreditRecord>& records,
                            std::optional<std::uint32_t> count) {
    std::vector<u8> out{0x12};
    // Only the header follows count: three records with a count of 5 give a header saying 5 and
    // data for 3.
    Append(out, LeU32(count.value_or(static_cast<std::uint32_t>(records.size()))));
    for (const CreditRecord& record : records) {
        NewMetRecord met;
        ToNewMet(&met, &record);
        Append(out, met);
    }
    return out;
}

std::vector<u8> OldMetBytes(const std::vector<CreditRecord>& records) {
    std::vector<u8> out{0x11};
    Append(out, LeU32(static_cast<std::uint32_t>(records.size())));
    for (const CreditRecord& record : records) {
        OldMetRecord met;
        ToOldMet(&met, &record);
        Append(out, met);
    }
    return out;
}

// There is no header or count, so a tip is tied to a client only by its position.
std::vector<u8> TrustedBytes(const std::vector<std::uint32_t>& tips) {
    std::vector<u8> out;
    for (std::uint32_t tip : tips)
        Append(out, LeU32(tip));
    return out;
}

std::vector<CreditRecord> SampleRecords(std::uint32_t n) {
    std::vector<CreditRecord> records;
    // Everything is derived from i, so a repeated call gives the same keys and a second import
    // finds them again. Record 1 has 1000 uploaded, 7 downloaded and 76 SUI bytes; record 2 has
    // 2000, 14 and none.
    for (std::uint32_t i = 1; i <= n; ++i) {
        records.push_back(MakeRecord({.hash = HashFor(i),
                                      .uploaded = 1000u * i,
                                      .downloaded = 7u * i,
                                      .lastSeen = 1000000u + i,
                                      .suiSize = static_cast<u8>(i % 2 ? 76 : 0),
                                      .suiFill = static_cast<u8>(i % 2 ? 0x5A : 0)}));
    }
    return records;
}

void ShellTest::SetUp() {
    Start();
}

void ShellTest::TearDown() {
    app.reset();
    // Faults armed by one test must not reach the next.
    FileFaults::DisarmAll();
}

// A test may call this again to restart in the same folder, where its files remain. The old
// program is destroyed before the new one is built. A failed ASSERT leaves only this function, so
// a test that calls it directly goes on.
void ShellTest::Start(const std::string& directory) {
    app.reset();
    dialogs.Clear();
    app = std::make_unique<CCreditApp>(dialogs);
    ASSERT_TRUE(app->InitInstance(directory.empty() ? folder.Path() : directory));
    frame = app->MainWindow();
    ASSERT_NE(frame, nullptr);
}

void ShellTest::Import(const std::string& path, bool alsoTrusted) {
    dialogs.ChooseFile(path);
    dialogs.AnswerYes();
    if (alsoTrusted)
        dialogs.AnswerYes();
    frame->RunCommand(CommandId::kImportFile);
}

void ShellTest::SaveAs(const std::string& path) {
    dialogs.ChooseFile(path);
    frame->RunCommand(CommandId::kFileSaveAs);
}

bool ShellTest::Enabled(unsigned commandId) {
    // Menu returns null past the last menu, which ends the loop.
    for (int i = 0; QMenu* menu = frame->Menu(i); ++i)
        emit menu->aboutToShow();
    QAction* action = frame->CommandAction(commandId);
    // An unknown id is recorded as a failure, so it cannot pass unnoticed where a test expects
    // false.
    EXPECT_NE(action, nullptr) << commandId;
    return action != nullptr && action->isEnabled();
}

void ShellTest::Activate() {
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    frame->infoView->listCtrl->setFocus();
}

std::vector<ShellBox> ShellTest::Boxes(ShellBox::Kind kind) const {
    std::vector<ShellBox> found;
    for (const ShellBox& box : dialogs.boxes)
        if (box.kind == kind)
            found.push_back(box);
    return found;
}
