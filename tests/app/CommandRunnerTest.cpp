// Errors that the file operations leave to the command runner, one of each kind: each is reported
// in a box of the program's own, owned by the main window, and the next command runs as if
// nothing had happened. Every writing and reading command under every file fault is the
// hardening tests' (DispatchFaultTest).

#include "DocumentFixture.h"

#include <new>
#include <stdexcept>

namespace {

enum class Fault { ReadDuringImport, MemoryDuringImport, OtherDuringImport };

struct FaultCase {
    Fault fault;
    BoxIcon icon;
    const char* inText; // what the report says: the file it names, or its cause
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.inText;
}

} // namespace

class CommandRunnerTest : public DocumentTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CommandRunnerTest, EscapingErrorIsReportedInABoxOfItsOwnAndTheProgramCarriesOn) {
    WriteBytes(folder / "clients.met", NewMetBytes(SampleRecords(3)));
    Import(folder / "clients.met");
    dialogs.Clear();

    const auto throwAtQuestion = [](auto error) {
        return [error](const AppBox& box) {
            if (box.kind == AppBox::Kind::Question)
                throw error;
        };
    };
    switch (GetParam().fault) {
    case Fault::ReadDuringImport:
        FileFaults::Armed().failReadCall = 3; // version, count, then the first record
        Import(folder / "clients.met");
        break;
    case Fault::MemoryDuringImport:
        dialogs.onBox = throwAtQuestion(std::bad_alloc());
        Import(folder / "clients.met");
        break;
    case Fault::OtherDuringImport:
        dialogs.onBox = throwAtQuestion(std::runtime_error("a broken box"));
        Import(folder / "clients.met");
        break;
    }
    dialogs.onBox = nullptr;

    const auto reports = dialogs.Boxes(AppBox::Kind::Message);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].icon, GetParam().icon);
    EXPECT_EQ(reports[0].caption, LoadResString(StringId::kAppName));
    EXPECT_EQ(reports[0].owner, PromptOwner::MainWindow);
    EXPECT_NE(reports[0].text.find(GetParam().inText), std::string::npos) << reports[0].text;
#ifndef _WIN32 // the system's own words for the injected failure
    if (GetParam().fault == Fault::ReadDuringImport) {
        EXPECT_NE(reports[0].text.find("Input/output error"), std::string::npos) << reports[0].text;
    }
#endif
    EXPECT_EQ(dialogs.busyDepth, 0);

    // The program carries on: the next command runs normally.
    FileFaults::DisarmAll();
    dialogs.Clear();
    dialogs.ChooseFile(folder / "after.met");
    Run(CommandId::kExportOldMet);
    EXPECT_TRUE(dialogs.Reports().empty());
    EXPECT_EQ(ReadBytes(folder / "after.met").size(), 5u + 3 * 38);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CommandRunnerTest,
    ::testing::Values(FaultCase{Fault::ReadDuringImport, BoxIcon::Critical, "clients.met"},
                      FaultCase{Fault::MemoryDuringImport, BoxIcon::Warning, "memory"},
                      FaultCase{Fault::OtherDuringImport, BoxIcon::Critical, "a broken box"}));
