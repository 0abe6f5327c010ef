// CByteFile on Windows: what the POSIX tests of the file layer check, with the answers Windows
// gives (its error codes, its share modes).

#include "ByteFile.h"
#include "SystemError.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class ByteFileWindowsTest : public ::testing::Test {
  protected:
    void TearDown() override { FileFaults::DisarmAll(); }
    TempDir dir;
};

TEST_F(ByteFileWindowsTest, ReadsGiveWhatAPlainReadWould) {
    Bytes bytes(200000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31);
    WriteBytes(dir / "f", bytes);

    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Read));
    EXPECT_EQ(file.GetLength(), bytes.size());
    Bytes got;
    std::uint8_t chunk[123];
    std::size_t n;
    while ((n = file.Read(chunk, sizeof chunk)) == sizeof chunk)
        got.insert(got.end(), chunk, chunk + n);
    EXPECT_EQ(n, bytes.size() % 123);
    got.insert(got.end(), chunk, chunk + n);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(file.GetPosition(), bytes.size());
    EXPECT_EQ(file.Read(chunk, 1), 0u);
    file.Close();
    file.Close(); // closing twice does nothing
}

TEST_F(ByteFileWindowsTest, WritingReplacesTheTargetOnlyOnClose) {
    WriteBytes(dir / "f", {9, 9, 9, 9});
    {
        CByteFile file;
        ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Write));
        file.Write("ab", 2);
        file.FlushBuffer();
        EXPECT_EQ(dir.Entries().size(), 2u) << "the replacement is written beside the target";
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

TEST_F(ByteFileWindowsTest, AFailedOpenSaysWhyInTheSystemsWords) {
    WriteBytes(dir / "held", {1});
    OtherProcessLock holder(dir / "held");
    ASSERT_TRUE(holder.Locked());
    struct Case {
        const char* name;
        std::string path;
        CByteFile::Mode mode;
        int errorNumber; // 0: any, as long as there is one
    } cases[] = {
        {"missing file", dir / "missing", CByteFile::Mode::Read, ERROR_FILE_NOT_FOUND},
        {"missing folder", dir / "nofolder\\f", CByteFile::Mode::Write, ERROR_PATH_NOT_FOUND},
        {"a folder", dir.Dir(), CByteFile::Mode::Write, 0},
        {"a folder, reading", dir / ".", CByteFile::Mode::Read, 0},
        {"held", dir / "held", CByteFile::Mode::Write, ERROR_SHARING_VIOLATION},
        {"held, reading", dir / "held", CByteFile::Mode::Read, ERROR_SHARING_VIOLATION},
        {"empty path", "", CByteFile::Mode::Write, ERROR_INVALID_NAME},
        {"not UTF-8", dir.Dir() + "bad\xff.rbk", CByteFile::Mode::Write, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteFile file;
        EXPECT_FALSE(file.Open(c.path, c.mode));
        if (c.errorNumber != 0) {
            EXPECT_EQ(file.OpenErrorNumber(), c.errorNumber) << file.OpenFailureCause();
        }
        EXPECT_NE(file.OpenErrorNumber(), 0);
        EXPECT_EQ(file.OpenFailureCause(), SystemErrorText(file.OpenErrorNumber()));
    }
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"held"})) << "nothing was created";
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "fine", CByteFile::Mode::Write));
    EXPECT_EQ(file.OpenErrorNumber(), 0);
    EXPECT_EQ(file.OpenFailureCause(), "");
}

TEST_F(ByteFileWindowsTest, FailuresAfterWritingRaiseAndKeepTheTarget) {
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
        for (const bool flushedFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (flushedFirst ? ", after a Flush" : ""));
            WriteBytes(dir / "f", {7});
            CByteFile file;
            ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Write));
            file.Write("new", 3);
            if (flushedFirst)
                file.Flush();
            c.arm(FileFaults::Armed());
            try {
                file.Close();
                ADD_FAILURE() << "Close should have raised";
            } catch (const FileError& e) {
                EXPECT_EQ(e.Operation(), c.operation);
                EXPECT_EQ(e.Path(), dir / "f");
                EXPECT_EQ(e.Cause(), SystemErrorText(e.ErrorNumber()));
            }
            file.Discard();
            FileFaults::DisarmAll();
            EXPECT_EQ(ReadBytes(dir / "f"), (Bytes{7}));
            EXPECT_EQ(dir.Entries(), (std::set<std::string>{"f"}));
        }
    }
}

TEST_F(ByteFileWindowsTest, ASaveRemovesWhatAKilledSaveLeftButNoLiveWritersFile) {
    WriteBytes(dir / "out.rbk", {1});
    WriteBytes(dir / ".out.rbk.k1ll3d", {2});   // a save that was killed
    WriteBytes(dir / ".out.rbk.l1v3zz", {3});   // a save running in another program
    WriteBytes(dir / ".out.rbk.notours", {4});  // not of our naming
    WriteBytes(dir / ".other.rbk.k1ll3d", {5}); // another target's
    OtherProcessLock liveWriter(dir / ".out.rbk.l1v3zz");
    ASSERT_TRUE(liveWriter.Locked());
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "out.rbk", CByteFile::Mode::Write));
    file.Write("new", 3);
    file.Close();
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"out.rbk", ".out.rbk.l1v3zz",
                                                    ".out.rbk.notours", ".other.rbk.k1ll3d"}));
    EXPECT_EQ(ReadBytes(dir / "out.rbk"), Bytes("new", "new" + 3));
}

TEST_F(ByteFileWindowsTest, ASaveThatIsKilledLeavesNothingBehind) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "replacing" : "creating");
        std::filesystem::remove(dir / "out.rbk");
        if (existing)
            WriteBytes(dir / "out.rbk", {1, 2, 3});
        OtherProcessLock saver(dir / "out.rbk", OtherProcessLock::Share::Saving);
        ASSERT_TRUE(saver.Locked());
        EXPECT_EQ(dir.Entries().size(), existing ? 2u : 1u) << "the replacement is being written";
        saver.Kill();
        if (existing) {
            EXPECT_EQ(dir.Entries(), (std::set<std::string>{"out.rbk"}));
            EXPECT_EQ(ReadBytes(dir / "out.rbk"), (Bytes{1, 2, 3}));
        } else {
            EXPECT_EQ(dir.Entries(), (std::set<std::string>{}));
        }
    }
}

TEST_F(ByteFileWindowsTest, AReadThatFailsRaises) {
    WriteBytes(dir / "f", {1, 2, 3});
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Read));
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

} // namespace
