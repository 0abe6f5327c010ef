/*
 * Fills each lock key from the X11 keyboard extension where that is built in, then asks the
 * keyboard lights about keys still empty.
 */
#include "LockKeys.h"

#include <filesystem>
#include <fstream>

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Merges one light into the key: a lit one turns it on for good, and an unreadable level changes
// nothing. Levels 1 then 0 take an empty key to true, and it stays true.
void Note(std::optional<bool>& key, const std::filesystem::path& led) {
    std::ifstream brightness(led / "brightness");
    int level = 0;
    if (!(brightness >> level))
        return;
    key = key.value_or(false) || level > 0;
}

} // namespace

LockKeyState ReadLockKeys() {
#if RATIOBOOKS_X11
    LockKeyState state = ReadProgramXkbLockKeys();
#else
    LockKeyState state;
#endif
    // These test whether a state is known, not whether the key is on, so a known false is kept.
    if (!state.caps || !state.num || !state.scroll) {
        const LockKeyState lights = ReadKeyboardLights();
        state.caps = state.caps ? state.caps : lights.caps;
        state.num = state.num ? state.num : lights.num;
        state.scroll = state.scroll ? state.scroll : lights.scroll;
    }
    return state;
}

LockKeyState ReadKeyboardLights(const std::string& ledsFolder) {
    LockKeyState state;
    // With an error code, a folder that cannot be opened gives three empty keys instead of an
    // exception.
    std::error_code error;
    std::filesystem::directory_iterator entries(ledsFolder, error);
    if (error)
        return state;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (EndsWith(name, "::capslock"))
            Note(state.caps, entry.path());
        else if (EndsWith(name, "::numlock"))
            Note(state.num, entry.path());
        else if (EndsWith(name, "::scrolllock"))
            Note(state.scroll, entry.path());
    }
    return state;
}
