// The lock keys as the X server's keyboard extension tells them.
#include "LockKeys.h"

#include <QGuiApplication>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

std::optional<bool> Indicator(Display* display, const char* name) {
    // Only an indicator the server already knows by name can be there.
    const Atom atom = XInternAtom(display, name, True);
    Bool on = False;
    if (atom == None || !XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return std::nullopt;
    return on != False;
}

// A lock key is on while the modifier it locks is locked, which is what typing follows. A key
// bound to no modifier is told by its keyboard light. (The lights of the core keyboard do not
// always follow keys of other devices, such as those a test or a remote desktop sends.)
std::optional<bool> LockState(Display* display, unsigned lockedModifiers, unsigned modifier,
                              const char* indicator) {
    if (modifier != 0)
        return (lockedModifiers & modifier) != 0;
    return Indicator(display, indicator);
}

// The X display the program's windows are on, when it runs on X11.
Display* ProgramDisplay() {
#if QT_CONFIG(xcb)
    if (const auto* app = qGuiApp) {
        if (const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>())
            return x11->display();
    }
#endif
    return nullptr;
}

} // namespace

LockKeyState ReadXkbLockKeys(_XDisplay* display) {
    if (display == nullptr)
        return {};
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, nullptr, nullptr, nullptr, &major, &minor))
        return {};
    XkbStateRec keyboard{};
    if (XkbGetState(display, XkbUseCoreKbd, &keyboard) != Success)
        return {};
    const unsigned locked = keyboard.locked_mods;
    return {
        LockState(display, locked, LockMask, "Caps Lock"),
        LockState(display, locked, XkbKeysymToModifiers(display, XK_Num_Lock), "Num Lock"),
        LockState(display, locked, XkbKeysymToModifiers(display, XK_Scroll_Lock), "Scroll Lock")};
}

LockKeyState ReadProgramXkbLockKeys() {
    return ReadXkbLockKeys(ProgramDisplay());
}
