#pragma once
// A piece of a test run in a child process of its own: to be stopped by a real signal, to run as
// another user, or to be killed if it hangs. The body returns the child's exit code; the child
// never returns into the test program.

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ChildOutcome {
    bool exited = false; // ended by _exit with `code`
    int code = -1;
    int signal = 0; // else the signal that ended it (SIGALRM: it ran out of time)

    bool ExitedWith(int expected) const { return exited && code == expected; }
    bool TimedOut() const { return !exited && signal == SIGALRM; }
};

inline ChildOutcome WaitForChild(pid_t pid) {
    ChildOutcome out;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) {
        out.exited = true;
        out.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        out.signal = WTERMSIG(status);
    }
    return out;
}

// Starts `body` in a child that is ended by SIGALRM after `seconds`; returns its process id.
inline pid_t StartChild(const std::function<int()>& body, unsigned seconds = 20) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        int code = 120;
        try {
            code = body();
        } catch (...) {
            code = 121;
        }
        ::_exit(code);
    }
    return pid;
}

inline ChildOutcome RunInChild(const std::function<int()>& body, unsigned seconds = 20) {
    return WaitForChild(StartChild(body, seconds));
}

// In a child only: become another user, with the given groups, as setpriv or runuser would.
inline bool BecomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {}) {
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(gid, gid, gid) == 0 &&
           ::setresuid(uid, uid, uid) == 0;
}

// Tests that need another user can only run as root.
inline bool CanSwitchUsers() {
    return ::geteuid() == 0;
}
