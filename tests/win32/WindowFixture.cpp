/*
 * Drives the real main window by sending commands and keys straight to it and then draining the
 * thread's queue, so a test can read the outcome as soon as the call returns. SetUp starts the app
 * in the temporary folder with scripted dialogs, and TearDown disarms file faults before
 * destroying it. Dialog answers have to be scripted before the command that asks for them, since
 * SendMessageW comes back only once the command is handled.
 */
#include "WindowFixture.h"

#include "ByteFile.h"
#include "CommandIds.h"
#include "CommandTable.h"
#include "ReportRows.h"

void WindowTest::SetUp() {
    app = std::make_unique<CCreditApp>(GetModuleHandleW(nullptr), dialogs);
    ASSERT_TRUE(app->InitInstance(folder.Path()));
    ASSERT_NE(Window(), nullptr);
}

void WindowTest::TearDown() {
    FileFaults::DisarmAll();
    app.reset();
    Pump();
}

void WindowTest::Menu(unsigned commandId) {
    SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(commandId, 0), 0);
    Pump();
}

void WindowTest::Key(unsigned virtualKey, bool ctrl, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE held[256];
    std::copy(std::begin(keys), std::end(keys), std::begin(held));
    // No real key is pressed, so Ctrl and Shift are faked in the thread's keyboard state, where
    // 0x80 marks a key as down. The earlier state goes back before Pump, so later messages do not
    // see the faked keys.
    held[VK_CONTROL] = ctrl ? 0x80 : 0;
    held[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(held);
    // Keys reach the focused report; the loop gives the frame's shortcut keys the first look.
    MSG message{};
    message.hwnd = Frame().InfoView().Handle();
    message.message = WM_KEYDOWN;
    message.wParam = virtualKey;
    message.lParam = 1;
    Frame().PreTranslateMessage(message);
    SetKeyboardState(keys);
    Pump();
}

void WindowTest::Pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // TearDown pumps after the app is gone, hence the null checks.
        if (app && app->MainWindow() && app->MainWindow()->PreTranslateMessage(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool WindowTest::MenuEnabled(unsigned commandId) {
    HMENU bar = Frame().MenuBar();
    for (int position = 0; position < GetMenuItemCount(bar); ++position) {
        HMENU popup = GetSubMenu(bar, position);
        if (popup == nullptr || GetMenuState(popup, commandId, MF_BYCOMMAND) == UINT(-1))
            continue;
        // Windows sends this when a popup opens; it gives the frame its chance to update the item
        // before the state is read.
        SendMessageW(Window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                     MAKELPARAM(position, FALSE));
        return (GetMenuState(popup, commandId, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
    }
    ADD_FAILURE() << "no menu item " << commandId;
    return false;
}

std::string WindowTest::Value(std::uint32_t CreditStats::*counter) {
    const auto row = ReportRowOf(counter);
    if (!row) {
        ADD_FAILURE() << "no row shows this counter";
        return {};
    }
    return Frame().InfoView().CellText(static_cast<int>(*row), CInfoView::kValueColumn);
}

int WindowTest::RowNamed(const std::string& name) {
    const auto rows = ReportRows();
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (name == rows[row].Name())
            return static_cast<int>(row);
    ADD_FAILURE() << "no row " << name;
    return -1;
}

void WindowTest::Import(const std::string& path, bool alsoTrusted) {
    dialogs.ChooseFile(path);
    dialogs.AnswerYes();
    if (alsoTrusted)
        dialogs.AnswerYes();
    Menu(CommandId::kImportFile);
}

void WindowTest::SaveAs(const std::string& path) {
    dialogs.ChooseFile(path);
    Menu(CommandId::kFileSaveAs);
}
