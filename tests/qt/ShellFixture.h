#pragma once
// A started window program in a folder of its own, with a scripted user, and the files a user
// would bring to it.

#include "CommandIds.h"
#include "CreditApp.h"
#include "CreditFileBytes.h"
#include "InfoView.h"
#include "MainFrame.h"
#include "ReportRows.h"
#include "ScriptedAppDialogs.h"
#include "ScriptedPeers.h"
#include "StringTable.h"
#include "TempDir.h"

#include <QStatusBar>
#include <QString>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The window tests' name for a scratch folder.
using TempFolder = TempDir;

inline bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program in `directory` (the test folder when empty).
    void Start(const std::string& directory = {});

    // Imports a file, answering Yes to the format question (and to trusted.met when asked).
    void Import(const std::string& path, bool alsoTrusted = false);
    // Saves through Save As, choosing `path`.
    void SaveAs(const std::string& path);

    // Opens every menu once, as the user would, so the enable rules are applied.
    bool Enabled(unsigned commandId);
    // The report's value cell of the row that shows `counter`.
    QString Value(std::uint32_t CreditStats::*counter) const {
        return frame->infoView->CellText(static_cast<int>(ReportRowOf(counter).value()), 1);
    }
    std::string Title() const { return frame->windowTitle().toStdString(); }
    // Makes the main window the active one, for keys and focus.
    void Activate();

    TempDir folder;
    ScriptedAppDialogs dialogs;
    ScriptedPeers peers; // no peer running, and a clock at which the sample records are recent
    std::unique_ptr<CCreditApp> app;
    CMainFrame* frame = nullptr;
};

inline const std::string kBaseTitle = LoadResString(StringId::kMainTitle);
inline constexpr const char* kUnsaved = "Data still not saved\nDo you want to save it ?";
