#include "ByteFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class ByteFileTest : public ::testing::Test {
  protected:
    void TearDown() override { FileFaults::DisarmAll(); }
    TempDir dir;
};

TEST_F(ByteFileTest, ReadsGiveWhatAPlainReadWould) {
    std::vector<std::uint8_t> bytes(200000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31);
    WriteBytes(dir / "f", bytes);

    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Read));
    EXPECT_EQ(file.GetLength(), bytes.size());
    std::vector<std::uint8_t> got;
    std::uint8_t chunk[123];
    std::size_t n;
    while ((n = file.Read(chunk, sizeof chunk)) == sizeof chunk)
        got.insert(got.end(), chunk, chunk + n);
    EXPECT_EQ(n, bytes.size() % 123) << "the last read is short by exactly what is missing";
    got.insert(got.end(), chunk, chunk + n);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(file.GetPosition(), bytes.size());
    EXPECT_EQ(file.Read(chunk, 1), 0u);
    file.Close();
    file.Close(); // closing twice does nothing
}

TEST_F(ByteFileTest, OpenForReadingFailsWithoutRaising) {
    CByteFile file;
    EXPECT_FALSE(file.Open(dir / "missing", CByteFile::Mode::Read));
    EXPECT_FALSE(file.Open(dir.Dir(), CByteFile::Mode::Read)) << "a folder is not a file";
    WriteBytes(dir / "f", {1});
    CByteFile first, second;
    ASSERT_TRUE(first.Open(dir / "f", CByteFile::Mode::Read));
    EXPECT_FALSE(second.Open(dir / "f", CByteFile::Mode::Read)) << "held exclusively";
    EXPECT_FALSE(second.Open(dir / "f", CByteFile::Mode::Write));
    first.Close();
    EXPECT_TRUE(second.Open(dir / "f", CByteFile::Mode::Read));
}

TEST_F(ByteFileTest, WritingReplacesTheTargetOnlyOnClose) {
    WriteBytes(dir / "f", {9, 9, 9, 9});
    {
        CByteFile file;
        ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Write));
        file.Write("ab", 2);
        file.FlushBuffer();
        EXPECT_EQ(ReadBytes(dir / "f"), (std::vector<std::uint8_t>{9, 9, 9, 9}));
        EXPECT_EQ(dir.Entries().size(), 2u) << "the replacement is written beside the target";
        EXPECT_EQ(file.GetPosition(), 2u);
        file.Close();
    }
    EXPECT_EQ(ReadBytes(dir / "f"), (std::vector<std::uint8_t>{'a', 'b'}));
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"f"}));

    {
        CByteFile abandoned;
        ASSERT_TRUE(abandoned.Open(dir / "f", CByteFile::Mode::Write));
        abandoned.Write("zzzz", 4);
    } // never closed: thrown away
    EXPECT_EQ(ReadBytes(dir / "f"), (std::vector<std::uint8_t>{'a', 'b'}));
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"f"}));
}

TEST_F(ByteFileTest, WritingThroughALinkReplacesTheFileItPointsTo) {
    WriteBytes(dir / "real", {1});
    std::filesystem::create_symlink(dir / "real", dir / "link");
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "link", CByteFile::Mode::Write));
    file.Write("x", 1);
    file.Flush();
    file.Close();
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(ReadBytes(dir / "real"), (std::vector<std::uint8_t>{'x'}));
}

TEST_F(ByteFileTest, ANewFileGetsTheUsualPermissions) {
    const mode_t old = ::umask(022);
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "new", CByteFile::Mode::Write));
    file.Close();
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ByteFileTest, FailuresAfterWritingRaiseAndKeepTheTarget) {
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
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "f", {7});
        CByteFile file;
        ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Write));
        file.Write("new", 3);
        c.arm(FileFaults::Armed());
        try {
            file.Close();
            ADD_FAILURE() << "Close should have raised";
        } catch (const FileError& e) {
            EXPECT_EQ(e.Operation(), c.operation);
            EXPECT_EQ(e.Path(), dir / "f");
            EXPECT_FALSE(e.Cause().empty());
        }
        file.Discard();
        FileFaults::DisarmAll();
        EXPECT_EQ(ReadBytes(dir / "f"), (std::vector<std::uint8_t>{7}));
        EXPECT_EQ(dir.Entries(), (std::set<std::string>{"f"}));
    }
}

} // namespace
