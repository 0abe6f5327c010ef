#pragma once
// A path's folder and file name, split at the platform's separators: '/' on POSIX; '\', '/'
// and a drive's ':' on Windows. The folder keeps its trailing separator, as the import takes
// it, and is empty for a bare file name.

#include <string>

struct PathParts {
    std::string folder;
    std::string name;
};

inline PathParts SplitPath(const std::string& path) {
#ifdef _WIN32
    const auto end = path.find_last_of("\\/:");
#else
    const auto end = path.rfind('/');
#endif
    if (end == std::string::npos)
        return {"", path};
    return {path.substr(0, end + 1), path.substr(end + 1)};
}
