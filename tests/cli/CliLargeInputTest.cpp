// The command-line tool where 32-bit integers would break: inputs past 2 GB and past 4 GB, whose
// offsets and lengths need 64 bits in a 32-bit program too, and a store too large for a 32-bit
// process, which must end in "out of memory" with nothing written.

#include "CaseName.h"
#include "CliRunner.h"
#include "CreditFileBytes.h"
#include "TempDir.h"
#include "TestRecords.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Bytes = std::vector<u8>;

namespace {

constexpr std::size_t kHeaderSize = 5; // version byte and record count

// A new file with `head` at its start and `tail` at `tailOffset`; the zeros between take no
// disk space.
void WriteSparse(const std::string& path, const Bytes& head, std::uint64_t tailOffset,
                 const Bytes& tail) {
#ifdef _WIN32
    HANDLE file = ::CreateFileW(fs::path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // NTFS keeps a file's zeros on disk unless the file is marked sparse.
    DWORD unused = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(tailOffset);
    DWORD headPut = 0, tailPut = 0;
    const bool written =
        ::WriteFile(file, head.data(), static_cast<DWORD>(head.size()), &headPut, nullptr) &&
        ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
        ::WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &tailPut, nullptr);
    ::CloseHandle(file);
    ASSERT_TRUE(written && headPut == head.size() && tailPut == tail.size());
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool written =
        ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
        ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(tailOffset)) ==
            static_cast<ssize_t>(tail.size());
    ::close(fd);
    ASSERT_TRUE(written);
#endif
}

class CliLargeInputTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directory(dir_ / "scratch"); }

    CliResult Run(const std::vector<std::string>& args) {
        return RunCli(args, dir_.Path(), dir_ / "scratch");
    }

    TempDir dir_;
};

// ---- inputs whose offsets pass 2^31 and 2^32 ----

struct LargeInputCase {
    const char* name;
    std::uint64_t boundary; // an offset that falls inside the second record at the file's end
};

class CliLargeFileTest : public CliLargeInputTest,
                         public ::testing::WithParamInterface<LargeInputCase> {};

// A new-layout clients.met of empty records (all zeros, so the file is sparse), which are counted
// but not stored, and three real records at its end: read as from a small file that holds only
// them, and counted as the header says.
TEST_P(CliLargeFileTest, RecordsPastTheBoundaryReadAsFromASmallFile) {
    const std::vector<CreditRecord> records = SomeRecords(3, 1);
    const Bytes small = NewMetBytes(records);
    const std::uint64_t empty = (GetParam().boundary - kHeaderSize) / sizeof(NewMetRecord) - 1;
    const std::uint64_t count = empty + records.size();
    ASSERT_LE(count, UINT32_MAX);

    WriteSparse(dir_ / "large.met", NewMetBytes({}, static_cast<std::uint32_t>(count)),
                kHeaderSize + empty * sizeof(NewMetRecord),
                Bytes(small.begin() + kHeaderSize, small.end()));
    WriteBytes(dir_ / "small.met", small);
    ASSERT_GT(fs::file_size(fs::path(dir_ / "large.met")), GetParam().boundary);

    const CliResult info = Run({"info", "--json", "large.met"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json counts = nlohmann::json::parse(info.out);
    EXPECT_EQ(counts["importInfo"]["importTotal"], count);
    EXPECT_EQ(counts["importInfo"]["importRead"], count);
    EXPECT_EQ(counts["importInfo"]["importEmpty"], empty);
    EXPECT_EQ(counts["importInfo"]["importNew"], records.size());
    EXPECT_EQ(counts["creditFileInfo"]["clientCount"], records.size());

    const CliResult large = Run({"merge", "-o", "large.rbk", "large.met"});
    ASSERT_EQ(large.exitCode, 0) << large.err;
    const CliResult expected = Run({"merge", "-o", "small.rbk", "small.met"});
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    EXPECT_EQ(ReadBytes(dir_ / "large.rbk"), ReadBytes(dir_ / "small.rbk"));
}

INSTANTIATE_TEST_SUITE_P(, CliLargeFileTest,
                         ::testing::Values(LargeInputCase{"Past2GB", std::uint64_t{1} << 31},
                                           LargeInputCase{"Past4GB", std::uint64_t{1} << 32}),
                         CaseName{});

// ---- a store a 32-bit process cannot hold ----

// 35 million distinct records need some 5 GB as a store (about 143 bytes each), a quarter more
// than the 4 GB a large-address-aware 32-bit process has on 64-bit Windows, which holds 29
// million; so a store that grows a little leaner still fails here. The old layout keeps the file
// small (38 bytes a record).
TEST_F(CliLargeInputTest, AStoreTooLargeForThe32BitProcessRunsOutOfMemoryAndWritesNothing) {
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "a 64-bit process holds these records";
    constexpr std::uint32_t kRecords = 35'000'000;
    {
        std::ofstream out(fs::path(dir_ / "clients.met"), std::ios::binary);
        const Bytes head = OldMetBytes({}, kRecords);
        out.write(reinterpret_cast<const char*>(head.data()), kHeaderSize);
        constexpr std::uint32_t kChunk = 100'000;
        std::vector<OldMetRecord> chunk(kChunk);
        for (std::uint32_t n = 0; n < kRecords; n += kChunk) {
            for (std::uint32_t i = 0; i < kChunk; ++i) {
                const CreditRecord record = MakeRecord({.hash = HashFor(n + i), .uploaded = 1});
                ToOldMet(&chunk[i], &record);
            }
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size() * sizeof(OldMetRecord)));
        }
        ASSERT_TRUE(out.good());
    }

    const CliResult r = Run({"merge", "-o", "credits.rbk", "clients.met"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("clients.met: out of memory while reading"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_EQ(dir_.Entries(), (std::set<std::string>{"clients.met", "scratch"}));
}

#ifdef _WIN32
// Large-address-aware, so that a 32-bit program on 64-bit Windows has 4 GB of memory, not 2
// (every 64-bit program is).
TEST(ProgramImageTest, TheProgramsAreLargeAddressAware) {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const fs::path folder = fs::path(self).parent_path();
    for (const char* program : {"ratiobooks.exe", "ratiobooks-cli.exe"}) {
        const Bytes image = ReadBytes((folder / program).string());
        ASSERT_GE(image.size(), 4096u) << program;
        IMAGE_DOS_HEADER dos;
        std::memcpy(&dos, image.data(), sizeof dos);
        IMAGE_FILE_HEADER header;
        std::memcpy(&header, image.data() + dos.e_lfanew + 4, sizeof header); // after "PE\0\0"
        EXPECT_TRUE(header.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE) << program;
    }
}
#endif

} // namespace
