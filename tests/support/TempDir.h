#pragma once
// A scratch folder for one test, removed with everything in it afterwards, and small helpers to
// put bytes into files and take them out again.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#ifdef _WIN32
#include "FileHolder.h" // OtherProcessLock: a helper program holds the file

#include <random>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

class TempDir {
  public:
    TempDir() {
#ifdef _WIN32
        const auto base = std::filesystem::temp_directory_path();
        for (unsigned n = 0;; ++n) {
            std::error_code ec;
            path_ = base / ("ratiobooks-" + std::to_string(std::random_device{}()));
            if (std::filesystem::create_directory(path_, ec))
                break;
            if (n == 100)
                std::abort();
        }
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ratiobooks-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
#endif
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder without, and with its trailing separator (as the import takes it).
    std::string Path() const {
        return path_.string();
    }
    std::string Dir() const {
        return path_.string() + static_cast<char>(std::filesystem::path::preferred_separator);
    }
    std::string operator/(const std::string& name) const {
        return (path_ / name).string();
    }

    // Names of everything in the folder, hidden files included.
    std::set<std::string> Entries() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            out.insert(e.path().filename().string());
        return out;
    }

  private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifndef _WIN32
// Another process that takes hold of something (a file's lock) and keeps it until Release or
// until the object goes away. `take` runs in the child and says whether it got hold.
class HoldingProcess {
  public:
    template <class Take> explicit HoldingProcess(Take take) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]); // else our own copy would keep the release from ever coming
            const char ok = take() ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            char wait;
            (void)!::read(release[0], &wait, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        releaseFd_ = release[1];
        char ok = 0;
        locked_ = ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~HoldingProcess() { Release(); }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    bool Locked() const { return locked_; }
    void Release() {
        if (pid_ <= 0)
            return;
        ::close(releaseFd_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool locked_ = false;
};

// Points the user's state folder (where in-place rewrites may keep the old bytes of a file)
// at a scratch folder of its own while the object lives, so that no test writes to the real one.
class ScopedStateFolder {
  public:
    ScopedStateFolder() {
        if (const char* old = std::getenv("XDG_STATE_HOME"); old != nullptr)
            old_ = old;
        hadOld_ = std::getenv("XDG_STATE_HOME") != nullptr;
        ::setenv("XDG_STATE_HOME", base_.Path().c_str(), 1);
    }
    ~ScopedStateFolder() {
        if (hadOld_)
            ::setenv("XDG_STATE_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }
    ScopedStateFolder(const ScopedStateFolder&) = delete;
    ScopedStateFolder& operator=(const ScopedStateFolder&) = delete;

    // The folder the file layer keeps its copies in, and what is in it.
    std::string Folder() const { return base_ / "ratiobooks"; }
    std::set<std::string> Entries() const {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Folder(), ec))
            out.insert(e.path().filename().string());
        return out;
    }
    // For a child that becomes `uid`: a state folder of that user's own.
    void HandTo(uid_t uid) const {
        const std::string own = base_ / ("user-" + std::to_string(uid));
        ::chmod(base_.Path().c_str(), 0755);
        ::mkdir(own.c_str(), 0700);
        if (::chown(own.c_str(), uid, static_cast<gid_t>(-1)) == 0)
            ::setenv("XDG_STATE_HOME", own.c_str(), 1);
    }

  private:
    TempDir base_;
    std::string old_;
    bool hadOld_ = false;
};

// Another process that holds a file open and locked, as a running eMule or a second copy of this
// tool would, until the object goes away.
class OtherProcessLock : public HoldingProcess {
  public:
    explicit OtherProcessLock(const std::string& path)
        : HoldingProcess([&path] {
              const int fd = ::open(path.c_str(), O_RDONLY);
              return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
          }) {}
};
#endif
