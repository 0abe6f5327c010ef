#include "Floors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile std::uint64_t sink;

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

} // namespace

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ReadFloor(const std::string& path) {
    return Seconds([&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            Fail("cannot open", path);
        struct stat st {};
        ::fstat(fd, &st);
        const auto size = static_cast<std::size_t>(st.st_size);
        std::unique_ptr<unsigned char[]> data(new unsigned char[size + 8]);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, data.get() + done, size - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                Fail("cannot read", path);
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < size; ++i)
            sum += data[i];
        sink = sum;
    });
}

double WriteFloor(const std::string& dir, const std::string& name, std::uint64_t size) {
    // The bytes are ready beforehand, as the store's records are.
    std::vector<unsigned char> data(size);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
    const std::string temp = dir + "." + name + ".floor";
    const std::string target = dir + name;
    return Seconds([&] {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            Fail("cannot create", temp);
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                Fail("cannot write", temp);
            done += static_cast<std::size_t>(put);
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0)
            Fail("cannot finish", temp);
        if (::rename(temp.c_str(), target.c_str()) != 0)
            Fail("cannot rename", temp);
    });
}
