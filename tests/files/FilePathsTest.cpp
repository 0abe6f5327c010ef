/*
 * Checks that a path is cut right after its last separator, or after the drive's colon in a
 * Windows path such as "C:clients.met", so that folder and name put together give the path back.
 * One table feeds both the parameterized test on narrow strings and the loop on wide ones. What
 * counts as a separator depends on the platform, so some rows are compiled only on Windows and
 * others only elsewhere.
 */
#include "FilePaths.h"

#include "CaseName.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* name;
    const char* path;
    const char* folder;
    const char* file;
};

class SplitPathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathTest, FolderKeepsItsSeparatorAndTheNameIsTheRest) {
    const PathParts parts = SplitPath(std::string(GetParam().path));
    EXPECT_EQ(parts.folder, GetParam().folder);
    EXPECT_EQ(parts.name, GetParam().file);
}

constexpr SplitCase kSplitCases[] = {
    {"AbsolutePath", "/home/u/.aMule/clients.met", "/home/u/.aMule/", "clients.met"},
    {"InTheRoot", "/clients.met", "/", "clients.met"},
    {"BareName", "clients.met", "", "clients.met"},
    {"FolderAlone", "dir/", "dir/", ""},
    {"RelativePath", "config/clients.met", "config/", "clients.met"},
#ifdef _WIN32
    {"DriveAndBackslashes", "C:\\eMule\\config\\clients.met", "C:\\eMule\\config\\", "clients.met"},
    {"DriveWithoutFolder", "C:clients.met", "C:", "clients.met"},
    {"ServerShare", "\\\\server\\share\\clients.met", "\\\\server\\share\\", "clients.met"},
    {"MixedSeparators", "C:\\eMule/config\\clients.met", "C:\\eMule/config\\", "clients.met"},
#else
    // On POSIX a backslash and a colon are letters of a name.
    {"BackslashIsALetter", "/tmp/a\\b.met", "/tmp/", "a\\b.met"},
    {"ColonIsALetter", "/tmp/C:clients.met", "/tmp/", "C:clients.met"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Paths, SplitPathTest, ::testing::ValuesIn(kSplitCases), CaseName{});

TEST(SplitPath, WidePathsSplitAsNarrowOnes) {
    for (const SplitCase& c : kSplitCases) {
        const std::string path = c.path;
        // Widening letter by letter, and narrowing back below, is enough because the table holds
        // nothing but ASCII.
        const BasicPathParts<wchar_t> parts = SplitPath(std::wstring(path.begin(), path.end()));
        EXPECT_EQ(std::string(parts.folder.begin(), parts.folder.end()), c.folder) << c.name;
        EXPECT_EQ(std::string(parts.name.begin(), parts.name.end()), c.file) << c.name;
    }
}

} // namespace
