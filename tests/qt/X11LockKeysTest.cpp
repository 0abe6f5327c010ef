// The lock keys on a real X display: an Xvfb server of the test's own, skipped with a message
// when none can be started.

#include "CreditApp.h"
#include "LockKeys.h"
#include "MainFrame.h"
#include "ScriptedAppDialogs.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

// Checks how lock-key state is read from X, with a new Xvfb server for each test. SetUp points
// DISPLAY at that server and opens a connection of its own; the tests change Caps Lock through it
// or with xdotool, then read the state back directly, through a Qt application, or from the main
// window's indicator. DISPLAY must be set before a Qt application is constructed, because Qt
// connects to its display at that point.
class X11LockKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<XvfbServer>();
        // Skipping here leaves display_ null, and TearDown still runs; CloseDisplay accepts the
        // null.
        if (server_->Display().empty())
            GTEST_SKIP() << "no X server: Xvfb (package xvfb) could not be started";
        ::setenv("DISPLAY", server_->Display().c_str(), 1);
        display_ = OpenDisplay(server_->Display());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        // The connection closes while the server still runs, since Xlib ends the process when it
        // finds its server gone.
        CloseDisplay(display_);
        server_.reset();
    }

    // A failed assertion leaves only this helper, so the calling test carries on with its next
    // line.
    void SetCapsLock(bool on) { ASSERT_TRUE(::SetCapsLock(display_, on)); }

    // Runs xdotool on the test's display, as a person at the keyboard and mouse.
    void Xdotool(const std::string& arguments) {
        const std::string command = "xdotool " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

    std::unique_ptr<XvfbServer> server_;
    _XDisplay* display_ = nullptr;
};

} // namespace

TEST_F(X11LockKeys, CapsLockIsReadFromTheDisplay) {
    EXPECT_EQ(ReadXkbLockKeys(display_).caps, std::optional<bool>(false));
    SetCapsLock(true);
    EXPECT_EQ(ReadXkbLockKeys(display_).caps, std::optional<bool>(true));
    EXPECT_EQ(ReadXkbLockKeys(display_).num, std::optional<bool>(false));
    SetCapsLock(false);
    EXPECT_EQ(ReadXkbLockKeys(display_).caps, std::optional<bool>(false));
    // Without a display the state is unknown: an empty optional, not false.
    EXPECT_FALSE(ReadXkbLockKeys(nullptr).caps.has_value());
}

TEST_F(X11LockKeys, ProgramOnX11ReadsItsOwnDisplay) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Qt keeps references to argc and argv, so they are declared before the application and
    // outlive it.
    int argc = 1;
    char name[] = "x11_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    SetCapsLock(true);
    EXPECT_EQ(ReadLockKeys().caps, std::optional<bool>(true));
    SetCapsLock(false);
    EXPECT_EQ(ReadLockKeys().caps, std::optional<bool>(false));
}

TEST_F(X11LockKeys, PressedKeyIsSeenAsAKeyboardSendsIt) {
    if (!HaveXdotool())
        GTEST_SKIP() << "no xdotool (package xdotool) to press keys";
    // The key comes from another device than the core keyboard, whose light does not follow.
    Xdotool("key Caps_Lock");
    EXPECT_EQ(ReadXkbLockKeys(display_).caps, std::optional<bool>(true));
    Xdotool("key Caps_Lock");
    EXPECT_EQ(ReadXkbLockKeys(display_).caps, std::optional<bool>(false));
}

TEST_F(X11LockKeys, MainWindowShowsCapOnEachPressOfCapsLock) {
    if (!HaveXdotool())
        GTEST_SKIP() << "no xdotool (package xdotool) to press keys";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "x11_tests";
    char* argv[] = {name, nullptr};
    QApplication qtApp(argc, argv);
    // The display number keeps the folder apart from that of a test running on another server:
    // ":5" gives "x11-tests-5".
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("x11-tests-" + server_->Display().substr(1));
    std::filesystem::create_directories(folder);
    {
        // The inner block destroys the application before its folder is removed.
        ScriptedAppDialogs dialogs;
        CCreditApp app(dialogs);
        ASSERT_TRUE(app.InitInstance(folder.string()));
        CMainFrame* frame = app.MainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        EXPECT_EQ(frame->IndicatorText(0), QString());
        // A click in the report gives the window the keyboard, as there is no window manager.
        const QPoint middle = frame->mapToGlobal(frame->rect().center());
        Xdotool("mousemove " + std::to_string(middle.x()) + " " + std::to_string(middle.y()) +
                " click 1");
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        // The fresh server starts with Caps Lock off, so the first press must show "CAP" and the
        // second must clear it. The wait runs the event loop, up to 5 seconds for each press.
        for (const char* shown : {"CAP", ""}) {
            Xdotool("key Caps_Lock");
            EXPECT_TRUE(QTest::qWaitFor([&] { return frame->IndicatorText(0) == shown; }, 5000))
                << "shown: \"" << frame->IndicatorText(0).toStdString() << "\"";
        }
    }
    std::filesystem::remove_all(folder);
}
