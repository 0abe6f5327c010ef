/*
 * Times plain POSIX reads and writes, and turns such times into a median or a rate. Both floors
 * hand a lambda to Seconds, so whatever they prepare outside it stays out of the figure, and a
 * failed system call throws through Fail instead of yielding a time. Calls of ReadFloor share one
 * static buffer, so they must not overlap.
 */
#include "Floors.h"

#include "ByteFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A store to a volatile must take place, so the compiler cannot drop the summing in ReadFloor as
// unused work.
volatile std::uint64_t sink;

// Reads errno, so it has to come straight after the call that failed.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

} // namespace

// Sorts its own copy, so the caller's order stays. For 4, 1, 3, 2 it averages the sorted values at
// 1 and 2, giving 2.5; an empty list gives 0.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ReadFloor(const std::string& path) {
    // Reused from run to run, as a reader's buffer stays in cache from read to read.
    static std::vector<std::uint64_t> buffer(CByteFile::kBufferSize / sizeof(std::uint64_t));
    return Seconds([&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            Fail("cannot open", path);
        std::uint64_t sum = 0;
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), CByteFile::kBufferSize);
            // A signal came before any byte was read, so the read is simply tried again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                Fail("cannot read", path);
            if (got == 0)
                break;
            // Word by word: every byte is loaded, at the cost of a load and an add per eight.
            const auto n = static_cast<std::size_t>(got);
            // A read may end off a word boundary: 20 bytes make 2 words, and the tail loop adds
            // bytes 16 to 19.
            const std::size_t words = n / sizeof(std::uint64_t);
            for (std::size_t i = 0; i < words; ++i)
                sum += buffer[i];
            const auto* tail = reinterpret_cast<const unsigned char*>(buffer.data());
            for (std::size_t i = words * sizeof(std::uint64_t); i < n; ++i)
                sum += tail[i];
        }
        ::close(fd);
        sink = sum;
    });
}

std::string Throughput(std::uint64_t bytes, double seconds) {
    char text[32];
    // GB means 1e9 bytes: 3e9 bytes in 2 seconds show as 1.50 GB/s, and a time of 0 shows 0.00
    // instead of dividing by it.
    std::snprintf(text, sizeof text, "%.2f GB/s", seconds > 0 ? bytes / seconds / 1e9 : 0.0);
    return text;
}

double WriteFloor(const std::string& dir, const std::string& name, std::uint64_t size) {
    // The bytes are ready beforehand, as the store's records are.
    std::vector<unsigned char> data(size);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
    // `dir` must end in its separator, as names are appended directly. The temporary file lies in
    // the same folder, since rename cannot cross file systems.
    const std::string temp = dir + "." + name + ".floor";
    const std::string target = dir + name;
    return Seconds([&] {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            Fail("cannot create", temp);
        std::size_t done = 0;
        // A write may take only part of the data, so each round goes on from `done`.
        while (done < data.size()) {
            const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
            if (put < 0 && errno == EINTR)
                continue;
            // A result of 0 counts as failure too; otherwise the loop could spin without getting
            // on.
            if (put <= 0)
                Fail("cannot write", temp);
            done += static_cast<std::size_t>(put);
        }
        // Forced out before the rename, so the target name does not come to stand for data still
        // only in memory.
        if (::fsync(fd) != 0 || ::close(fd) != 0)
            Fail("cannot finish", temp);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            Fail("cannot rename", temp);
    });
}

void BackFreeMemory(std::size_t bytes) {
    void* mapped =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Only a preparation, so failure is silent and the measurement goes ahead without it; `bytes`
    // of 0 ends here too.
    if (mapped == MAP_FAILED)
        return;
    ::madvise(mapped, bytes, MADV_HUGEPAGE); // as the store asks for its blocks
    // Volatile keeps the writes, which nothing reads back, from being optimised away.
    auto* const page = static_cast<volatile char*>(mapped);
    for (std::size_t i = 0; i < bytes; i += 4096)
        page[i] = 1;
    ::munmap(mapped, bytes);
}
