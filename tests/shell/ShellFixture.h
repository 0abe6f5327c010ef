#pragma once
// A started program in a folder of its own, with scripted answers, and the files a user would
// bring to it.

#include "CommandIds.h"
#include "CreditApp.h"
#include "CreditRecord.h"
#include "InfoView.h"
#include "MainFrame.h"
#include "ScriptedShellDialogs.h"

#include <QStatusBar>
#include <QString>
#include <QTreeWidget>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A folder that exists for one test.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::vector<u8> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<u8>& bytes);
bool FileExists(const std::string& path);

// clients.met images; `count` overrides the record count of the header.
std::vector<u8> NewMetBytes(const std::vector<CreditRecord>& records,
                            std::optional<std::uint32_t> count = std::nullopt);
std::vector<u8> OldMetBytes(const std::vector<CreditRecord>& records);
std::vector<u8> TrustedBytes(const std::vector<std::uint32_t>& tips);

// Records with distinct keys; every second one carries a SUI block.
std::vector<CreditRecord> SampleRecords(std::uint32_t n);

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
    QString Value(int row) const { return frame->infoView->CellText(row, 1); }
    std::string Title() const { return frame->windowTitle().toStdString(); }
    // Makes the main window the active one, for keys and focus.
    void Activate();

    // The boxes of one kind shown since the last Clear.
    std::vector<ShellBox> Boxes(ShellBox::Kind kind) const;

    TempFolder folder;
    CScriptedShellDialogs dialogs;
    std::unique_ptr<CCreditApp> app;
    CMainFrame* frame = nullptr;
};

inline constexpr const char* kBaseTitle = "Tallnox Ratiobooks V0.063";
inline constexpr const char* kUnsaved = "Data still not saved\nDo you want to save it ?";
