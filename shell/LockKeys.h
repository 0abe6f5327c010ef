#pragma once
// The state of the Caps, Num and Scroll Lock keys, where the system tells it.

#include <optional>
#include <string>

struct LockKeyState {
    // Empty when the system offers no way to tell.
    std::optional<bool> caps;
    std::optional<bool> num;
    std::optional<bool> scroll;
};

// Reads the keyboard lights that Linux lists under `ledsFolder` (entries such as
// "input3::capslock" with a "brightness" file); a key is on when any keyboard lights it.
LockKeyState ReadLockKeys(const std::string& ledsFolder = "/sys/class/leds");
