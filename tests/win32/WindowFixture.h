#pragma once
// The real main window, created hidden in a folder of its own, with a scripted user: tests send
// it what the menu, the keys and the logo send, and read what a person would see.

#include "StringTable.h"
#include "CreditApp.h"
#include "ScriptedAppDialogs.h"
#include "TempDir.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

inline const std::string kBaseTitle = LoadResString(StringId::kMainTitle);
inline const std::string kIdleText = LoadResString(StringId::kIdleMessage);
inline constexpr const char* kUnsavedQuestion = "Data still not saved\nDo you want to save it ?";

class WindowTest : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    CMainFrame& Frame() { return *app->MainWindow(); }
    HWND Window() { return app->MainWindowHandle(); }

    // A command as its menu item sends it.
    void Menu(unsigned commandId);
    // A key as the message loop meets it, with Ctrl and Shift held as asked.
    void Key(unsigned virtualKey, bool ctrl, bool shift = false);
    // Handles what is waiting in the queue, as the message loop does.
    void Pump();

    // Whether the menu shows the command enabled when its menu opens.
    bool MenuEnabled(unsigned commandId);
    // The report's value cell of the row that shows `counter`, as shown.
    std::string Value(std::uint32_t CreditStats::*counter);
    // The row whose label (or trailer) is `name`.
    int RowNamed(const std::string& name);

    // Imports `path`, answering Yes to the format question (and to trusted.met when asked).
    void Import(const std::string& path, bool alsoTrusted = false);
    void SaveAs(const std::string& path);

    TempDir folder;
    ScriptedAppDialogs dialogs;
    std::unique_ptr<CCreditApp> app;
};
