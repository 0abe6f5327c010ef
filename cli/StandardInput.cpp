#include "StandardInput.h"

#include "CreditFiles.h"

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
    constexpr std::size_t kKindBytes = 11; // enough to tell a credit file from anything else
    bytes.clear();
    for (;;) {
        const std::size_t used = bytes.size();
        const std::size_t ask = used == 0 ? kKindBytes : kChunk;
        bytes.resize(used + ask); // grows geometrically; std::bad_alloc when memory runs out
        const std::size_t got = std::fread(bytes.data() + used, 1, ask, stdin);
        bytes.resize(used + got);
        // What is no credit file is read no further: the reader says what it is not.
        if (used == 0 && !MayStartCreditFile(bytes.data(), bytes.size()))
            return true;
        if (got == ask)
            continue;
        if (std::ferror(stdin)) {
            cause = std::strerror(errno);
            return false;
        }
        return true; // the end
    }
}
