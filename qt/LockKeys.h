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

// What the window system says (X11's keyboard extension, when the program runs on X11); a key
// it says nothing about is read from the keyboard lights.
LockKeyState ReadLockKeys();

#if RATIOBOOKS_X11
struct _XDisplay; // NOLINT(bugprone-reserved-identifier): Xlib's Display, named as Xlib names it

// The lock keys of an X display: on while the modifier a key locks is locked; for a key bound to
// no modifier, its keyboard light ("Scroll Lock", ...); empty when the display tells neither.
LockKeyState ReadXkbLockKeys(_XDisplay* display);
// The same for the display the program's windows are on; empty when it runs elsewhere.
LockKeyState ReadProgramXkbLockKeys();
#endif

// Reads the keyboard lights that Linux lists under `ledsFolder` (entries such as
// "input3::capslock" with a "brightness" file); a key is on when any keyboard lights it.
LockKeyState ReadKeyboardLights(const std::string& ledsFolder = "/sys/class/leds");
