// CByteFile on Windows alone: the system's words for a failed open, and what a killed save
// leaves; tests/files/ByteFileTest.cpp covers what both platforms share.

#include "ByteFile.h"
#include "SystemError.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class ByteFileWindowsTest : public ::testing::Test {
  protected:
    // Runs even when a fatal assertion ends a test early, so no armed fault reaches the next test
    // in the same program.
    void TearDown() override { FileFaults::DisarmAll(); }
    TempDir dir;
};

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
    // A new CByteFile for every case, so that an error number left by an earlier failure cannot
    // pass for this one's. The two folder cases accept any number but 0.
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
    // A successful open must leave number 0 and an empty cause, the opposite of every case above.
    ASSERT_TRUE(file.Open(dir / "fine", CByteFile::Mode::Write));
    EXPECT_EQ(file.OpenErrorNumber(), 0);
    EXPECT_EQ(file.OpenFailureCause(), "");
}

// The names ending in k1ll3d and l1v3zz have the same form, six characters after the last dot;
// only the open handle of another process tells the live one apart. The ending "notours" has seven
// characters, and the last file belongs to another target, so both stay.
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
        // The first pass leaves the original in place, and the second must start without it.
        std::filesystem::remove(dir / "out.rbk");
        if (existing)
            WriteBytes(dir / "out.rbk", {1, 2, 3});
        // Locked() turns true only after the helper has written and flushed 100000 bytes, so the
        // temporary file is sure to exist when the entries are counted.
        OtherProcessLock saver(dir / "out.rbk", OtherProcessLock::Share::Saving);
        ASSERT_TRUE(saver.Locked());
        // With a target there are two entries, the target and its replacement; without one, the
        // replacement alone.
        EXPECT_EQ(dir.Entries().size(), existing ? 2u : 1u) << "the replacement is being written";
        // A terminated process runs no destructors, so the temporary file cannot vanish through
        // the saver's own cleanup code. Kill waits for the process to end, which closes its
        // handles before the folder is listed.
        saver.Kill();
        if (existing) {
            EXPECT_EQ(dir.Entries(), (std::set<std::string>{"out.rbk"}));
            EXPECT_EQ(ReadBytes(dir / "out.rbk"), (Bytes{1, 2, 3}));
        } else {
            EXPECT_EQ(dir.Entries(), (std::set<std::string>{}));
        }
    }
}

} // namespace
