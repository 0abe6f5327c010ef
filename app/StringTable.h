#pragma once
// The program's texts, looked up by resource id. An id missing from the table loads as the
// empty text, which is what a window title gets when its string cannot be found.

#include <optional>
#include <string>

namespace StringId {
enum : unsigned {
    kMainTitle = 128,      // the main window's caption
    kOpenTitle = 129,      // Open dialog
    kSaveTitle = 130,      // Save As dialog
    kImportTitle = 131,    // Import dialog; also the logo item's prompt
    kAppName = 57344,     // caption of the boxes the program shows on its own behalf
    kIdleMessage = 57345, // the status bar while no menu item is under the pointer
    kCapsLock = 59137,    // the status-bar panes of the lock keys: "CAP", "NUM", "SCRL"
    kNumLock = 59138,
    kScrollLock = 59139,
};
// The lock-key panes in the order the status bar shows them.
inline constexpr unsigned kLockKeyPanes[3] = {kCapsLock, kNumLock, kScrollLock};
// What assistive technology calls those panes, which are blank while their key is off.
inline constexpr const char* kLockKeyNames[3] = {"Caps Lock", "Num Lock", "Scroll Lock"};
} // namespace StringId

// The text of `id`, or nothing when the table has no such string.
std::optional<std::string> FindResString(unsigned id);

// The text of `id`, or the empty text when the table has no such string.
std::string LoadResString(unsigned id);

// The status-bar prompt of a command: its string up to the first line break.
std::string CommandPrompt(unsigned commandId);
