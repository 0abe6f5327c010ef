// Errors that the lower layers leave to the command runner, through the window: the report is
// owned by the frame, and the window is usable afterwards.

#include "CaseName.h"
#include "ByteFile.h"
#include "CommandIds.h"
#include "ShellFixture.h"

#include <new>

namespace {

// Where the error strikes: as the exported file is closed, in a read while importing, or as a
// std::bad_alloc thrown while the import asks its question.
enum class Fault { CloseAfterExport, ReadDuringImport, MemoryDuringImport };

struct FaultCase {
    Fault fault;
    BoxIcon icon;
    const char* fileInText; // the file the report names, or empty
    const char* name;       // the case's name in the test list
};

} // namespace

class DispatchTest : public ShellTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DispatchTest, EscapingErrorIsReportedInABoxOfItsOwnAndTheProgramCarriesOn) {
    // This import has to succeed before a fault is armed: it gives the export something to write
    // and leaves three clients for the last check.
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(3)));
    Import(folder / "clients.met");
    dialogs.Clear();

    switch (GetParam().fault) {
    case Fault::CloseAfterExport:
        // The data has been written by the time the close fails, so the export must still report
        // an error after all its writes went well.
        FileFaults::Armed().failClose = true;
        dialogs.ChooseFile(folder / "out.met");
        frame->RunCommand(CommandId::kExportNewMet);
        break;
    case Fault::ReadDuringImport:
        FileFaults::Armed().failReadCall = 3; // version, count, then the first record
        Import(folder / "clients.met");
        break;
    case Fault::MemoryDuringImport:
        // Throws from inside the running import, at its question. Message boxes pass, so the
        // report of the error can still be recorded.
        dialogs.onBox = [](const ShellBox& box) {
            if (box.kind == ShellBox::Kind::Question)
                throw std::bad_alloc();
        };
        Import(folder / "clients.met");
        // Taken off again, or a later question would throw as well.
        dialogs.onBox = nullptr;
        break;
    }

    const auto reports = Boxes(ShellBox::Kind::Message);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].icon, GetParam().icon);
    EXPECT_EQ(reports[0].caption, "Tallnox Ratiobooks");
    EXPECT_EQ(reports[0].owner, frame);
    // An empty name marks the memory case, whose report speaks of memory. The two file cases must
    // give the full path and the system's text for the error.
    const std::string file = GetParam().fileInText;
    if (!file.empty()) {
        EXPECT_NE(reports[0].text.find(folder / file), std::string::npos) << reports[0].text;
        EXPECT_NE(reports[0].text.find("Input/output error"), std::string::npos) << reports[0].text;
    } else {
        EXPECT_NE(reports[0].text.find("memory"), std::string::npos) << reports[0].text;
    }
    EXPECT_TRUE(frame->isEnabled());

    // The program carries on: the next command runs normally.
    FileFaults::DisarmAll();
    // Removes the error's report, so that Reports() below covers the second command alone.
    dialogs.Clear();
    dialogs.ChooseFile(folder / "after.met");
    frame->RunCommand(CommandId::kExportOldMet);
    EXPECT_TRUE(Reports().empty());
    // Five bytes for version and count, then 38 for each of three records: 119 bytes. All three
    // clients have outlived the fault.
    EXPECT_EQ(ReadBytes(folder / "after.met").size(), 5u + 3 * 38);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DispatchTest,
    ::testing::Values(
        FaultCase{Fault::CloseAfterExport, BoxIcon::Critical, "out.met", "CloseAfterExport"},
        FaultCase{Fault::ReadDuringImport, BoxIcon::Critical, "clients.met", "ReadDuringImport"},
        FaultCase{Fault::MemoryDuringImport, BoxIcon::Warning, "", "MemoryDuringImport"}),
    CaseName{});

TEST_F(ShellTest, AFailedExportKeepsThePreviousFileAndTheSameFileCanBeWrittenAfter) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(3)));
    Import(folder / "clients.met");
    // Three bytes that stand for an earlier file. Finding them unchanged after the failed close
    // shows that the target was not touched by the attempt.
    WriteBytes(folder / "out.met", {7, 7, 7});
    FileFaults::Armed().failClose = true;
    dialogs.ChooseFile(folder / "out.met");
    frame->RunCommand(CommandId::kExportNewMet);
    EXPECT_EQ(ReadBytes(folder / "out.met"), (std::vector<u8>{7, 7, 7}));
    // Disarmed before the second export to the same path, which must now replace the three bytes.
    FileFaults::DisarmAll();
    dialogs.Clear();
    dialogs.ChooseFile(folder / "out.met");
    frame->RunCommand(CommandId::kExportNewMet);
    EXPECT_TRUE(Reports().empty());
    // The new format takes 119 bytes for a record: 5 + 3 * 119 = 362.
    EXPECT_EQ(ReadBytes(folder / "out.met").size(), 5u + 3 * 119);
}
