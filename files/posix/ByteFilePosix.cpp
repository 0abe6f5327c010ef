// The file layer on POSIX systems.

#include "ByteFile.h"
#include "SystemError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool LockExclusive(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

mode_t DefaultCreationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool Fires(bool& flag) {
    if (!flag)
        return false;
    flag = false;
    return true;
}

bool FiresAtCall(std::size_t& countdown) {
    if (countdown == 0)
        return false;
    return --countdown == 0;
}

} // namespace

// ---- CByteFile ----

struct CByteFile::System {
    int fd = -1;
    std::string targetPath; // writing: the file that Close replaces (links resolved)
    std::string tempPath;   // writing: the file being written
    int targetFd = -1;      // writing: holds the target's lock while its replacement is written
    bool targetExisted = false;
};

CByteFile::CByteFile() : system_(std::make_unique<System>()) {}

CByteFile::~CByteFile() {
    Discard();
}

void CByteFile::Fail(const char* operation, int errorNumber) const {
    throw FileError(operation, errorNumber, path_);
}

bool CByteFile::Open(const std::string& path, Mode mode) {
    if (IsOpen())
        return false;
    path_ = path;
    mode_ = mode;
    buffer_.resize(kBufferSize);
    bufferPos_ = bufferEnd_ = 0;
    systemPos_ = 0;
    lengthKnown_ = false;

    if (mode == Mode::Read) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || !LockExclusive(fd)) {
            ::close(fd);
            return false;
        }
        system_->fd = fd;
        open_ = true;
        return true;
    }

    // Writing. Resolve a link so that the file it points to is replaced, not the link itself.
    system_->targetPath = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr)
            system_->targetPath = resolved;
    }
    mode_t creationMode = DefaultCreationMode();
    system_->targetExisted = ::stat(system_->targetPath.c_str(), &st) == 0;
    if (system_->targetExisted) {
        // The target must be a writable regular file that no one else holds; its lock is kept
        // until the replacement is in place.
        if (!S_ISREG(st.st_mode) || ::access(system_->targetPath.c_str(), W_OK) != 0)
            return false;
        int targetFd = ::open(system_->targetPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (targetFd < 0)
            return false;
        if (!LockExclusive(targetFd)) {
            ::close(targetFd);
            return false;
        }
        system_->targetFd = targetFd;
        creationMode = st.st_mode & 07777;
    }

    std::string temp =
        DirectoryOf(system_->targetPath) + "/." + NameOf(system_->targetPath) + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        ReleaseSystem();
        return false;
    }
    system_->tempPath = temp;
    system_->fd = fd;
    open_ = true;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    LockExclusive(fd);
    if (::fchmod(fd, creationMode) != 0) {
        Discard();
        return false;
    }
    // Keep the owner where we may; where we may not, the file stays ours, as a rewrite in
    // place would leave it.
    if (system_->targetExisted && ::fchown(fd, st.st_uid, st.st_gid) != 0)
        errno = 0;
    return true;
}

void CByteFile::FillBuffer() {
    bufferPos_ = bufferEnd_ = 0;
    for (;;) {
        ssize_t got = ::read(system_->fd, buffer_.data(), buffer_.size());
        if (got >= 0) {
            bufferEnd_ = static_cast<std::size_t>(got);
            systemPos_ += static_cast<std::uint64_t>(got);
            return;
        }
        if (errno != EINTR)
            Fail("Reading", errno);
    }
}

std::size_t CByteFile::Read(void* buffer, std::size_t size) {
    if (!IsOpen() || mode_ != Mode::Read)
        Fail("Reading", EBADF);
    if (FiresAtCall(FileFaults::Armed().failReadCall))
        Fail("Reading", EIO);
    if (FiresAtCall(FileFaults::Armed().shortReadCall))
        size /= 2;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        if (bufferPos_ == bufferEnd_) {
            FillBuffer();
            if (bufferEnd_ == 0)
                break; // end of file
        }
        const std::size_t take = std::min(size - done, bufferEnd_ - bufferPos_);
        std::memcpy(out + done, buffer_.data() + bufferPos_, take);
        bufferPos_ += take;
        done += take;
    }
    return done;
}

void CByteFile::Write(const void* buffer, std::size_t size) {
    if (!IsOpen() || mode_ != Mode::Write)
        Fail("Writing", EBADF);
    if (FiresAtCall(FileFaults::Armed().failWriteCall))
        Fail("Writing", ENOSPC);
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (size > 0) {
        if (bufferEnd_ == buffer_.size())
            FlushBuffer();
        const std::size_t take = std::min(size, buffer_.size() - bufferEnd_);
        std::memcpy(buffer_.data() + bufferEnd_, in, take);
        bufferEnd_ += take;
        in += take;
        size -= take;
    }
}

void CByteFile::FlushBuffer() {
    if (!IsOpen() || mode_ != Mode::Write)
        return;
    if (Fires(FileFaults::Armed().failFlush))
        Fail("Writing", ENOSPC);
    std::size_t done = 0;
    while (done < bufferEnd_) {
        ssize_t put = ::write(system_->fd, buffer_.data() + done, bufferEnd_ - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            Fail("Writing", errno);
        }
        if (put == 0)
            Fail("Writing", ENOSPC);
        done += static_cast<std::size_t>(put);
        systemPos_ += static_cast<std::uint64_t>(put);
    }
    bufferEnd_ = 0;
}

void CByteFile::Flush() {
    if (!IsOpen() || mode_ != Mode::Write)
        return;
    FlushBuffer();
    if (Fires(FileFaults::Armed().failSync))
        Fail("Flushing", EIO);
    if (::fsync(system_->fd) != 0)
        Fail("Flushing", errno);
}

std::uint64_t CByteFile::GetPosition() const {
    if (!IsOpen())
        Fail("Seeking", EBADF);
    if (mode_ == Mode::Read)
        return systemPos_ - (bufferEnd_ - bufferPos_);
    return systemPos_ + bufferEnd_;
}

std::uint64_t CByteFile::GetLength() const {
    if (!IsOpen())
        Fail("Seeking", EBADF);
    // Readers ask before every record. Far from the end the answer cannot matter unless the
    // file shrank by more than a buffer under our lock, and then the next read comes up short
    // and says so; so the system is asked again only within a buffer of the length last seen.
    if (mode_ == Mode::Read && lengthKnown_ && lengthSeen_ >= kBufferSize &&
        GetPosition() < lengthSeen_ - kBufferSize)
        return lengthSeen_;
    struct stat st {};
    if (::fstat(system_->fd, &st) != 0)
        Fail("Seeking", errno);
    const auto length = static_cast<std::uint64_t>(st.st_size);
    if (mode_ == Mode::Read) {
        lengthSeen_ = length;
        lengthKnown_ = true;
        return length;
    }
    return std::max(length, GetPosition());
}

void CByteFile::Close() {
    if (!IsOpen())
        return;
    if (mode_ == Mode::Read) {
        const int fd = system_->fd;
        system_->fd = -1;
        open_ = false;
        // The descriptor, and the lock with it, is gone either way (an injected failure too,
        // or the file would stay locked for the rest of the run); report what the system said.
        const int closeError = ::close(fd) != 0 ? errno : 0;
        const int error = Fires(FileFaults::Armed().failClose) ? EIO : closeError;
        if (error != 0)
            Fail("Closing", error);
        return;
    }

    // Writing: Discard (run by the destructor) cleans up whatever step below fails.
    Flush();
    if (Fires(FileFaults::Armed().failClose))
        Fail("Closing", EIO);
    if (Fires(FileFaults::Armed().failRename))
        Fail("Renaming", EIO);
    if (::rename(system_->tempPath.c_str(), system_->targetPath.c_str()) != 0)
        Fail("Renaming", errno);
    system_->tempPath.clear();
    // Make the rename itself durable.
    int dir = ::open(DirectoryOf(system_->targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    const int fd = system_->fd;
    system_->fd = -1;
    open_ = false;
    ReleaseSystem();
    if (::close(fd) != 0)
        Fail("Closing", errno);
}

void CByteFile::Discard() {
    if (!system_->tempPath.empty()) {
        ::unlink(system_->tempPath.c_str());
        system_->tempPath.clear();
    }
    if (system_->fd >= 0) {
        ::close(system_->fd);
        system_->fd = -1;
        open_ = false;
    }
    ReleaseSystem();
    bufferPos_ = bufferEnd_ = 0;
}

void CByteFile::ReleaseSystem() {
    if (system_->targetFd >= 0) {
        ::close(system_->targetFd);
        system_->targetFd = -1;
    }
}

std::string SystemErrorText(int errorNumber) {
    return std::strerror(errorNumber);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}
