#include "StandardInput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

bool NamesStandardInput(const std::string& path) {
#ifdef _WIN32
    return path == "-";
#else
    return path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
#endif
}

bool ReadStandardInput(std::vector<u8>& bytes, std::string& cause) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY); // bytes as they are, no CR-LF translation
#endif
    constexpr std::size_t kChunk = 1 << 16;
    bytes.clear();
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + kChunk); // grows geometrically; std::bad_alloc when memory runs out
        const std::size_t got = std::fread(bytes.data() + used, 1, kChunk, stdin);
        bytes.resize(used + got);
        if (got == kChunk)
            continue;
        if (std::ferror(stdin)) {
            cause = std::strerror(errno);
            return false;
        }
        return true; // the end
    }
}
