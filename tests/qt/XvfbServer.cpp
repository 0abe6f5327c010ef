#include "XvfbServer.h"

#include <X11/XKBlib.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

XvfbServer::XvfbServer() {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return;
    const pid_t child = ::fork();
    if (child == 0) {
        // The server goes with the test, however the test ends, and keeps none of its output.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
        ::close(pipeEnds[0]);
        const std::string fd = std::to_string(pipeEnds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                 "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    pid_ = child;
    // Xvfb writes its display number and a newline once it accepts clients.
    std::string number;
    char c = 0;
    pollfd wait{pipeEnds[0], POLLIN, 0};
    while (::poll(&wait, 1, 10000) > 0 && ::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(pipeEnds[0]);
    if (!number.empty() && c == '\n')
        display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

_XDisplay* OpenDisplay(const std::string& name) {
    return XOpenDisplay(name.c_str());
}

void CloseDisplay(_XDisplay* display) {
    if (display != nullptr)
        XCloseDisplay(display);
}

bool SetCapsLock(_XDisplay* display, bool on) {
    const bool sent = XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(display, False);
    return sent;
}

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers: two faults of the libraries below Qt on X11, not of this program.
// libxkbcommon-x11 copies atom names that end without a zero with strndup, which is allowed but
// flagged by the strict string checks; libdbus keeps a buffer for the life of the process.
extern "C" const char* __asan_default_suppressions() {
    return "interceptor_via_lib:libxkbcommon-x11.so\n";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif
