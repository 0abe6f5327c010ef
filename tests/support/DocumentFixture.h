#pragma once
// A document started in a folder of its own, with a scripted user and a window that only
// remembers what it was asked to do: the flows of every command, without a toolkit.

#include "StringTable.h"
#include "ByteFile.h"
#include "CommandIds.h"
#include "CommandTable.h"
#include "CreditDocument.h"
#include "CreditFileBytes.h"
#include "ReportRows.h"
#include "ScriptedAppDialogs.h"
#include "ScriptedPeers.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <string>

// What the document asked of its window.
struct RecordingFrame : IDocumentFrame {
    std::string title;
    int shown = 0; // ShowAndActivate calls
    bool closed = false;
    int clientsShown = 0; // ShowClients calls
    void SetWindowTitle(const std::string& text) override { title = text; }
    void ShowAndActivate() override { ++shown; }
    void RequestClose() override { closed = true; }
    void ShowClients() override { ++clientsShown; }
};

// `folder` and `name` joined as the document joins its paths: by plain concatenation with the
// platform's separator.
inline std::string Joined(const std::string& folder, const std::string& name) {
    return folder + kPathSeparator + name;
}

inline const std::string kBaseTitle = LoadResString(StringId::kMainTitle);
inline constexpr const char* kUnsaved = "Data still not saved\nDo you want to save it ?";

class DocumentTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(); }
    void TearDown() override { FileFaults::DisarmAll(); }

    // Start-up as the window does it, in `directory` (the test folder when empty).
    void Start(const std::string& directory = {}) {
        document.SetupPaths(directory.empty() ? folder.Path() : directory);
        document.ResetStats(true);
        frame.title = document.baseTitle;
        document.AttachFrame(&frame);
    }

    void Run(unsigned commandId) { RunCommand(document, commandId); }

    // Imports a file, answering Yes to the format question (and to trusted.met when asked).
    void Import(const std::string& path, bool alsoTrusted = false) {
        dialogs.ChooseFile(path);
        dialogs.AnswerYes();
        if (alsoTrusted)
            dialogs.AnswerYes();
        Run(CommandId::kImportFile);
    }
    // Saves through Save As, choosing `path`.
    void SaveAs(const std::string& path) {
        dialogs.ChooseFile(path);
        Run(CommandId::kFileSaveAs);
    }
    // Runs an export command, choosing `path`.
    void Export(unsigned command, const std::string& path) {
        dialogs.ChooseFile(path);
        Run(command);
    }
    std::vector<AppBox> Questions() const { return dialogs.Boxes(AppBox::Kind::Question); }
    std::vector<AppBox> Messages() const { return dialogs.Boxes(AppBox::Kind::Message); }

    bool Enabled(unsigned commandId) const {
        return IsCommandEnabled(commandId, document.app);
    }
    // The report's value of the row that shows `counter`, as the window would show it.
    std::string Value(std::uint32_t CreditStats::*counter) const {
        return RowValueText(ReportRows()[ReportRowOf(counter).value()], document.app.stats);
    }
    const CAppState& State() const { return document.app; }

    TempDir folder;
    ScriptedAppDialogs dialogs;
    ScriptedPeers peers; // no peer running, and a clock at which the sample records are recent
    CCreditDocument document{dialogs, peers};
    RecordingFrame frame;
};
