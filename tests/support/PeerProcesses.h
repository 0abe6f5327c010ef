#pragma once
// Other processes for the peer tests: one that holds an fcntl write lock as a running aMule
// does, and a real aMule daemon in a configuration folder of its own.

#include "TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Holds an fcntl write lock over the whole file, as aMule holds its muleLock, until the object
// goes away.
class FcntlLockHolder : public HoldingProcess {
  public:
    explicit FcntlLockHolder(const std::string& path)
        : HoldingProcess([&path] {
              const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
              struct flock lock {};
              lock.l_type = F_WRLCK;
              lock.l_whence = SEEK_SET;
              return fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
          }) {}
};

// Whether a fresh process could take a write lock on the file now, as a second aMule would try;
// the lock it takes goes with it.
inline bool AnotherProcessCouldLock(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::_exit(fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a program to its end with its output thrown away; its exit status, or -1.
inline int RunQuietly(const char* const argv[]) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Polls `done` every 50 ms until it holds or `limit` has passed; whether it held.
template <typename Done> bool WaitFor(std::chrono::milliseconds limit, Done&& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// amuled in `configDir`, started through `prefix` (a command that execs the rest with no
// network, such as "unshare -n"), with its output in `configDir` + "amuled.out". Stop() ends it
// as a user would, so that it saves its files.
class AMuleDaemon {
  public:
    AMuleDaemon(const std::vector<std::string>& prefix, const std::string& configDir) {
        const std::string out = configDir + "amuled.out";
        std::vector<std::string> args = prefix;
        args.push_back("amuled");
        args.push_back("--config-dir=" + configDir);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            // unshare execs amuled in its own place, so pid_ is amuled's.
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~AMuleDaemon() {
        if (!Stop(std::chrono::seconds(20)) && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    AMuleDaemon(const AMuleDaemon&) = delete;
    AMuleDaemon& operator=(const AMuleDaemon&) = delete;

    bool Running() { return !Reaped(); }

    // SIGTERM, then waits for the daemon to save and exit; true when it exited with status 0.
    bool Stop(std::chrono::milliseconds limit) {
        if (pid_ > 0)
            ::kill(pid_, SIGTERM);
        return WaitFor(limit, [&] { return Reaped(); }) && exitedCleanly_;
    }

  private:
    // Whether the daemon has ended (noting how), without waiting for it.
    bool Reaped() {
        if (pid_ <= 0)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        pid_ = -1;
        exitedCleanly_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return true;
    }

    pid_t pid_ = -1;
    bool exitedCleanly_ = false;
};
