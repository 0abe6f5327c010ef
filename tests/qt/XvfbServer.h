#pragma once
// An X server of a test's own (Xvfb, without a screen), and the few X calls the tests make on
// it; Xlib stays inside XvfbServer.cpp, its macros away from the tests.

#include <string>
#include <sys/types.h>

struct _XDisplay; // Xlib's Display

class XvfbServer {
  public:
    // Starts Xvfb on a display number it picks itself, with one 640 x 480 screen.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server could not be started.
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// A connection of the test's own; null when the display cannot be opened.
_XDisplay* OpenDisplay(const std::string& name);
void CloseDisplay(_XDisplay* display);

// Locks or unlocks Caps Lock on the server, as pressing the key does; false when refused.
bool SetCapsLock(_XDisplay* display, bool on);
