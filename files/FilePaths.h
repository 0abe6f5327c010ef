#pragma once
// A path's folder and file name, split at the platform's separators: '/' on POSIX; '\', '/'
// and a drive's ':' on Windows. The folder keeps its trailing separator, as the import takes
// it, and is empty for a bare file name. One split for every layer: the narrow UTF-8 paths of
// the program and the wide ones of the Windows calls.

#include <string>

template <class Char> struct BasicPathParts {
    std::basic_string<Char> folder;
    std::basic_string<Char> name;
};
using PathParts = BasicPathParts<char>;

namespace path_detail {
template <class Char> BasicPathParts<Char> Split(const std::basic_string<Char>& path) {
#ifdef _WIN32
    constexpr Char kSeparators[] = {Char('\\'), Char('/'), Char(':'), Char(0)};
#else
    constexpr Char kSeparators[] = {Char('/'), Char(0)};
#endif
    const auto end = path.find_last_of(kSeparators);
    if (end == std::basic_string<Char>::npos)
        return {{}, path};
    return {path.substr(0, end + 1), path.substr(end + 1)};
}
} // namespace path_detail

inline PathParts SplitPath(const std::string& path) {
    return path_detail::Split(path);
}
inline BasicPathParts<wchar_t> SplitPath(const std::wstring& path) {
    return path_detail::Split(path);
}

// The separator the platform writes between folders.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Whether `c` separates folders: a slash everywhere, a backslash on Windows too.
inline bool IsPathSeparator(char c) {
    return c == '/' || c == kPathSeparator;
}

// `path` ending in a separator, one added where it has none (an empty path stays empty).
inline std::string WithTrailingSeparator(std::string path) {
    if (!path.empty() && !IsPathSeparator(path.back()))
        path += kPathSeparator;
    return path;
}
