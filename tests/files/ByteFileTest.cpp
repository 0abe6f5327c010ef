// CByteFile as every platform gives it: buffered reads, exclusive opening, and failures while a
// write finishes that raise and keep the target. Each platform's own promises are tested in
// ByteFileLinuxTest.cpp and in tests/windows-files.

#include "ByteFile.h"

#include "SystemError.h"
#include "TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Disarming in TearDown also covers a test that a failed ASSERT ends early, which would otherwise
// leave its faults armed for the next test.
class ByteFileTest : public ::testing::Test {
  protected:
    void TearDown() override { FileFaults::DisarmAll(); }
    TempDir dir;
};

} // namespace

TEST_F(ByteFileTest, ReadsGiveWhatAPlainReadWould) {
    Bytes bytes(200000);
    // As 31 is odd, the low byte of i * 31 runs through all 256 values before it repeats, so bytes
    // lost, doubled or moved by less than 256 places show up in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31);
    WriteBytes(dir / "f", bytes);

    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Read));
    EXPECT_EQ(file.GetLength(), bytes.size());
    Bytes got;
    std::uint8_t chunk[123];
    std::size_t n;
    // The first short read ends the loop, and its bytes are added after it. Here 1626 full chunks
    // give 199998 bytes and the last read returns 2.
    while ((n = file.Read(chunk, sizeof chunk)) == sizeof chunk)
        got.insert(got.end(), chunk, chunk + n);
    EXPECT_EQ(n, bytes.size() % 123) << "the last read is short by exactly what is missing";
    got.insert(got.end(), chunk, chunk + n);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(file.GetPosition(), bytes.size());
    // Reading at the end of the file returns 0 and does not raise; exceptions are kept for reads
    // that fail.
    EXPECT_EQ(file.Read(chunk, 1), 0u);
    file.Close();
    file.Close(); // closing twice does nothing
}

TEST_F(ByteFileTest, OpenForReadingFailsWithoutRaising) {
    CByteFile file;
    EXPECT_FALSE(file.Open(dir / "missing", CByteFile::Mode::Read));
    EXPECT_FALSE(file.Open(dir.Dir(), CByteFile::Mode::Read)) << "a folder is not a file";
    WriteBytes(dir / "f", {1});
    // Failed opens leave an object fit for another try: second and writer are each refused at some
    // point and opened later.
    CByteFile first, second, writer;
    ASSERT_TRUE(first.Open(dir / "f", CByteFile::Mode::Read));
#ifdef _WIN32
    // Share mode 0, as the other programs that read these files expect.
    EXPECT_FALSE(second.Open(dir / "f", CByteFile::Mode::Read)) << "held exclusively";
#else
    // Readers share a file (two runs of ratiobooks-cli info on one file).
    EXPECT_TRUE(second.Open(dir / "f", CByteFile::Mode::Read)) << "readers share";
    EXPECT_FALSE(writer.Open(dir / "f", CByteFile::Mode::Write)) << "a writer waits for both";
    second.Close();
#endif
    // One reader is still open at this point on either platform, and one is enough to keep a
    // writer out.
    EXPECT_FALSE(writer.Open(dir / "f", CByteFile::Mode::Write));
    first.Close();
    EXPECT_TRUE(writer.Open(dir / "f", CByteFile::Mode::Write));
    EXPECT_FALSE(second.Open(dir / "f", CByteFile::Mode::Read)) << "a writer holds it alone";
    // Giving up the write must also release the hold, or the open that follows would be refused.
    writer.Discard();
    EXPECT_TRUE(second.Open(dir / "f", CByteFile::Mode::Read));
}

TEST_F(ByteFileTest, WritingReplacesTheTargetOnlyOnClose) {
    WriteBytes(dir / "f", {9, 9, 9, 9});
    {
        CByteFile file;
        ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Write));
        file.Write("ab", 2);
        file.FlushBuffer();
#ifdef _WIN32
        // Windows lets no one read the held target meanwhile.
        EXPECT_EQ(dir.Entries().size(), 2u) << "the replacement is written beside the target";
#else
        EXPECT_EQ(ReadBytes(dir / "f"), (Bytes{9, 9, 9, 9}));
        EXPECT_EQ(dir.Entries(), (std::set<std::string>{"f"}))
            << "the replacement has no name until it is complete";
#endif
        // Both numbers describe the replacement, where 2 bytes were written, and not the target,
        // which still has 4.
        EXPECT_EQ(file.GetPosition(), 2u);
        EXPECT_EQ(file.GetLength(), 2u);
        file.Close();
    }
    EXPECT_EQ(ReadBytes(dir / "f"), (Bytes{'a', 'b'}));
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"f"}));

    {
        CByteFile abandoned;
        ASSERT_TRUE(abandoned.Open(dir / "f", CByteFile::Mode::Write));
        abandoned.Write("zzzz", 4);
    } // never closed: thrown away
    EXPECT_EQ(ReadBytes(dir / "f"), (Bytes{'a', 'b'}));
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"f"}));
}

TEST_F(ByteFileTest, FailuresAfterWritingRaiseAndKeepTheTarget) {
    // Each case pairs a fault with the operation that the error must name, so a failure reported
    // under the wrong step is caught too.
    struct Case {
        const char* name;
        void (*arm)(FileFaults&);
        const char* operation;
    } cases[] = {
        {"flush", [](FileFaults& f) { f.failFlush = true; }, "Writing"},
        {"sync", [](FileFaults& f) { f.failSync = true; }, "Flushing"},
        {"close", [](FileFaults& f) { f.failClose = true; }, "Closing"},
        {"rename", [](FileFaults& f) { f.failRename = true; }, "Renaming"},
    };
    for (const auto& c : cases) {
        // Close has to report the fault even when an earlier Flush has already succeeded, so an
        // early success must not hide a later failure.
        for (const bool flushedFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (flushedFirst ? ", after a Flush" : ""));
            WriteBytes(dir / "f", {7});
            CByteFile file;
            ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Write));
            file.Write("new", 3);
            if (flushedFirst)
                file.Flush();
            // Armed only after the writes and the optional Flush, so that Close is the call that
            // meets the fault.
            c.arm(FileFaults::Armed());
            try {
                file.Close();
                ADD_FAILURE() << "Close should have raised";
            } catch (const FileError& e) {
                EXPECT_EQ(e.Operation(), c.operation);
                EXPECT_EQ(e.Path(), dir / "f");
                EXPECT_EQ(e.Cause(), SystemErrorText(e.ErrorNumber()));
            }
            // Called after a Close that raised, and it must not raise itself. The faults are
            // disarmed only afterwards, so the clean-up runs with them still armed.
            file.Discard();
            FileFaults::DisarmAll();
            // The old byte 7 and a listing of just "f" show that the target was kept and that the
            // unfinished replacement is gone.
            EXPECT_EQ(ReadBytes(dir / "f"), (Bytes{7}));
            EXPECT_EQ(dir.Entries(), (std::set<std::string>{"f"}));
        }
    }
}

TEST_F(ByteFileTest, AReadThatFailsRaises) {
    WriteBytes(dir / "f", {1, 2, 3});
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Read));
    // Armed after Open has succeeded, so the failure belongs to the first read that follows.
    FileFaults::Armed().failReadCall = 1;
    std::uint8_t byte;
    try {
        file.Read(&byte, 1);
        ADD_FAILURE() << "Read should have raised";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Operation(), "Reading");
        EXPECT_FALSE(e.Cause().empty());
    }
    EXPECT_EQ(file.Read(&byte, 1), 1u) << "the fault fires once";
}

TEST_F(ByteFileTest, FileNamesInAFolderAreItsPlainFilesAsTheSystemNamesThem) {
    // On POSIX a name is the system's bytes, Latin-1 as well as UTF-8; on Windows, UTF-8.
#ifdef _WIN32
    const std::vector<std::string> names = {"a.met", "caf\xc3\xa9.met"};
#else
    // Listed in sorted order, because the names found are sorted before they are compared.
    // std::string compares bytes as unsigned, so 0xc3 comes before 0xe9. The lone 0xe9 is not
    // valid UTF-8 and must come back unchanged.
    const std::vector<std::string> names = {"a.met", "caf\xc3\xa9.met", "caf\xe9.met"};
#endif
    for (const std::string& name : names) {
        CByteFile file;
        // Joined as text: a std::filesystem::path would read the name in the code page.
        ASSERT_TRUE(file.Open(dir.Dir() + name, CByteFile::Mode::Write)) << name;
        file.Write("x", 1);
        file.Close();
    }
    // A subfolder that must be missing from the result, since only plain files are wanted.
    std::filesystem::create_directory(std::filesystem::u8path(dir / "folder"));
    std::vector<std::string> found = FileNamesIn(dir.Dir());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, names);
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(FileNamesIn(dir / "missing").empty());
}
