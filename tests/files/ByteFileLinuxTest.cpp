/*
 * Checks what CByteFile promises on Linux about links, rights, locks, special files and failed
 * saves, inside a temporary folder that the fixture gives each test. A typical test opens, writes
 * and closes, then reads the target back and lists the folder, so that a stray temporary shows as
 * well as wrong bytes. Faults come from two sides: FileFaults arms them in the file layer, while
 * the fsync, umask and close defined here count or fail C library calls. The fixture disarms
 * FileFaults after a test, but the counters and failEveryClose are plain globals, which the tests
 * that use them set and reset themselves.
 */
#include "ByteFile.h"
#include "ChildProcess.h"
#include "TempDir.h"

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>

// The test program stands in for three calls of the C library, to count what the file layer
// asks of the system and to make a close fail as a network file system may. Every call still
// reaches the system.
namespace calls {
int fsyncsOfFiles = 0; // regular files only; a folder's sync makes a rename durable
int umaskCalls = 0;
bool failEveryClose = false; // the descriptor is closed, then EIO is reported
} // namespace calls

// Goes to the kernel by syscall number, because a call to fsync from here would come back to this
// same function without end. The count goes up before the sync runs, so a sync that fails is
// counted too.
extern "C" int fsync(int fd) {
    struct stat st {};
    // A descriptor that fstat cannot describe is not counted, but it still goes to the kernel,
    // which then reports the error.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        ++calls::fsyncsOfFiles;
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" mode_t umask(mode_t mask) {
    ++calls::umaskCalls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

// The descriptor is really closed before the failure is made up, so a test that sets
// failEveryClose leaks nothing. A close that the kernel itself refuses keeps its own errno.
extern "C" int close(int fd) {
    const int result = static_cast<int>(::syscall(SYS_close, fd));
    if (result == 0 && calls::failEveryClose) {
        errno = EIO;
        return -1;
    }
    return result;
}

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Writes `text` to `path` through the file layer and closes it; false when Open refused.
bool Save(const std::string& path, const std::string& text) {
    // An exception from Write, Flush or Close passes straight to the test, so false has the one
    // meaning given above. Flush comes before Close on purpose: ASaveSyncsItsFileOnce counts the
    // syncs of the two together.
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Write))
        return false;
    file.Write(text.data(), text.size());
    file.Flush();
    file.Close();
    return true;
}

// Objects local to a test body are destroyed before TearDown runs, so a CByteFile that is still
// open there is cleaned up with its faults still armed, unless the test has disarmed them.
class ByteFileLinuxTest : public ::testing::Test {
  protected:
    void TearDown() override { FileFaults::DisarmAll(); }
    // The copies of old bytes that in-place rewrites keep, beside their files or in the state
    // folder, by their full paths.
    std::set<std::string> Journals() const {
        // Whatever lies in the state folder counts as a kept copy, while in the test folder only
        // names ending in .rb-old do, since the test's own files live there too.
        std::set<std::string> out;
        for (const auto& name : state.Entries())
            out.insert(state.Folder() + "/" + name);
        for (const auto& name : dir.Entries()) {
            if (name.ends_with(".rb-old"))
                out.insert(dir / name);
        }
        return out;
    }
    // The next open of `name` (a reader) finds the kept copy, puts the old bytes back for
    // every name of the file, and removes the copy.
    void ExpectTheNextOpenPutsBack(const std::string& name, const std::string& old) {
        // Needs a second hard link called "other" in the folder, made by the caller. A failed
        // ASSERT here leaves only this helper, not the test that called it.
        CByteFile reader;
        ASSERT_TRUE(reader.Open(dir / name, CByteFile::Mode::Read)) << reader.OpenFailureCause();
        // One byte more than the old content, so that a file left too long is noticed: for the 11
        // bytes of "old content" the buffer holds 12, and a twelfth byte read would make the
        // comparison fail.
        std::string got(old.size() + 1, '\0');
        got.resize(reader.Read(got.data(), got.size()));
        reader.Close();
        EXPECT_EQ(got, old);
        EXPECT_EQ(ReadBytes(dir / name), Bytes(old));
        EXPECT_EQ(ReadBytes(dir / "other"), Bytes(old));
        EXPECT_TRUE(Journals().empty());
    }
    TempDir dir;
    ScopedStateFolder state;
};

TEST_F(ByteFileLinuxTest, WritingThroughALinkReplacesTheFileItPointsTo) {
    WriteBytes(dir / "real", {1});
    std::filesystem::create_symlink(dir / "real", dir / "link");
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "link", CByteFile::Mode::Write));
    file.Write("x", 1);
    file.Flush();
    file.Close();
    // A rename onto the path as given would have put a regular file where the link was and left
    // "real" with its old byte.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(ReadBytes(dir / "real"), (std::vector<std::uint8_t>{'x'}));
}

TEST_F(ByteFileLinuxTest, ANewFileGetsTheUsualPermissionsWithoutTouchingTheUmask) {
    // New files are usually asked for with 0666, and a umask of 027 takes write from the group and
    // everything from others, which leaves the 0640 expected below.
    const mode_t old = ::umask(027);
    // Setting the umask above went through the counting function as well, so the count starts
    // again here. The check has to come before the old umask is put back, as that call counts too.
    calls::umaskCalls = 0;
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "new", CByteFile::Mode::Write));
    file.Close();
    EXPECT_EQ(calls::umaskCalls, 0) << "the umask belongs to every thread of the process";
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ByteFileLinuxTest, AReplacementKeepsTheRightsOfTheFileItReplaces) {
    WriteBytes(dir / "f", {1});
    // An unusual mode, with rights for others but none for the group, which common umasks such as
    // 022 or 027 would not give a new file by chance.
    ASSERT_EQ(::chmod((dir / "f").c_str(), 0604), 0);
    ASSERT_TRUE(Save(dir / "f", "new"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits, so a replacement that gained one
    // of them fails too.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// ---- names and paths ----

TEST_F(ByteFileLinuxTest, AnyNameAndPathTheSystemAcceptsCanBeSaved) {
    // The longest name, and the longest path (4095 characters and its terminating zero).
    std::string deep = dir.Dir();
    while (deep.size() < 4095 - 300) {
        // Each round adds one folder of 200 characters and its slash, 201 in all. The trailing
        // slash stays, so the next part can be appended as it is.
        deep += std::string(200, 'd') + "/";
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0) << deep.size();
    }
    const std::string longestName(255, 'n');
    const std::string longestPath = deep + std::string(4095 - deep.size(), 'p');
    ASSERT_EQ(longestPath.size(), 4095u);
    struct Case {
        const char* name;
        std::string path;
        // Chooses the way the replacement is written. A named temporary is the harder case here: a
        // name made by adding a suffix to a 255-byte name, or to a path of 4095 characters, would
        // be over the system's limit.
        bool unnamedTemporary;
    } cases[] = {
        {"255-byte name", dir / longestName, true},
        {"255-byte name, named temporary", dir / longestName, false},
        {"4095-character path", longestPath, true},
        {"4095-character path, named temporary", longestPath, false},
    };
    // Two cases share each path, so the unlink clears what the case before left; without it
    // "first" would be a replacement and creation would go untested the second time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFaults::Armed().noUnnamedTemporary = !c.unnamedTemporary;
        ::unlink(c.path.c_str());
        EXPECT_TRUE(Save(c.path, "first")) << "a new file";
        EXPECT_TRUE(Save(c.path, "second")) << "a replacement";
        EXPECT_EQ(ReadBytes(c.path), Bytes("second"));
        FileFaults::DisarmAll();
    }
}

TEST_F(ByteFileLinuxTest, AnEmptyPathIsRefusedBeforeAnythingIsWritten) {
    const auto cwd = std::filesystem::current_path();
    // A temporary made for an empty path would land in the working folder. Moving into the test
    // folder makes such a leftover visible to the last check.
    std::filesystem::current_path(dir.Dir());
    CByteFile file;
    EXPECT_FALSE(file.Open("", CByteFile::Mode::Write));
    EXPECT_EQ(file.OpenErrorNumber(), ENOENT);
    EXPECT_FALSE(file.Open("", CByteFile::Mode::Read));
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(dir.Entries().empty());
}

// ---- links ----

TEST_F(ByteFileLinuxTest, ADanglingLinkGetsTheFileItNamesAndStaysALink) {
    std::filesystem::create_directory(dir / "sub");
    // A relative target counts from the folder that holds the link, not from the working folder,
    // so the file has to appear as sub/real inside the test folder.
    std::filesystem::create_symlink("sub/real", dir / "link");    // relative, dangling
    std::filesystem::create_symlink(dir / "link", dir / "link2"); // a chain to it
    ASSERT_TRUE(Save(dir / "link2", "abc"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link2"));
    EXPECT_EQ(ReadBytes(dir / "sub/real"), Bytes("abc"));
}

TEST_F(ByteFileLinuxTest, ALoopOfLinksIsRefusedAndLeftAsItWas) {
    std::filesystem::create_symlink(dir / "b", dir / "a");
    std::filesystem::create_symlink(dir / "a", dir / "b");
    CByteFile file;
    EXPECT_FALSE(file.Open(dir / "a", CByteFile::Mode::Write));
    EXPECT_EQ(file.OpenErrorNumber(), ELOOP);
    EXPECT_FALSE(file.OpenFailureCause().empty());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "a"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "b"));
    // The exact listing also shows that no temporary was left behind by the refused open.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"a", "b"}));
}

// ---- what is not a regular file ----

TEST_F(ByteFileLinuxTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
    // A plain open of a fifo waits for the other end to appear, and nothing here ever opens it, so
    // an Open that does not guard against this would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string socketPath = dir / "socket";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // It is bind that puts the socket's name into the folder; without it the two socket cases
    // would find no file.
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        const char* path;
        CByteFile::Mode mode;
        int errorNumber; // EINVAL: opened, seen not to be a regular file, refused
    } cases[] = {
        {"fifo", CByteFile::Mode::Read, EINVAL},
        {"fifo", CByteFile::Mode::Write, EINVAL},
        {"/dev/urandom", CByteFile::Mode::Read, EINVAL},
        {"/dev/zero", CByteFile::Mode::Read, EINVAL},
        {"/dev/null", CByteFile::Mode::Write, EINVAL},
        {"socket", CByteFile::Mode::Read, ENXIO}, // the system opens no socket as a file
        {"socket", CByteFile::Mode::Write, EINVAL},
    };
    for (const Case& c : cases) {
        // Device paths are absolute and used as they are; the other names belong to the test
        // folder.
        const std::string path = c.path[0] == '/' ? std::string(c.path) : dir / c.path;
        SCOPED_TRACE(path);
        // In a child that a hang would cost 5 seconds, not the whole run.
        const ChildOutcome outcome = RunInChild(
            [&] {
                CByteFile file;
                if (file.Open(path, c.mode))
                    return 1;
                // The exit codes tell the failures apart: 1 for an open that succeeded, 2 for
                // another error number, 3 for the wrong cause text. The text is compared for
                // EINVAL only, since with ENXIO the system's own refusal comes first.
                if (file.OpenErrorNumber() != c.errorNumber)
                    return 2;
                return c.errorNumber != EINVAL || file.OpenFailureCause() == "Not a regular file"
                           ? 0
                           : 3;
            },
            5);
        EXPECT_FALSE(outcome.TimedOut()) << "Open hung";
        EXPECT_TRUE(outcome.ExitedWith(0)) << "code " << outcome.code;
    }
    ::close(listening);
}

// ---- holding the target ----

TEST_F(ByteFileLinuxTest, ANewFileIsHeldAgainstOtherWritersFromTheMomentItIsChosen) {
    // Neither object has written anything when the second asks, so the hold has to come from Open
    // itself, although no file of that name existed before.
    CByteFile first, second;
    ASSERT_TRUE(first.Open(dir / "new", CByteFile::Mode::Write));
    EXPECT_FALSE(second.Open(dir / "new", CByteFile::Mode::Write))
        << "two writers of one new file: one save would be lost";
    EXPECT_EQ(second.OpenErrorNumber(), EWOULDBLOCK);
    first.Write("first", 5);
    first.Close();
    EXPECT_EQ(ReadBytes(dir / "new"), Bytes("first"));
    ASSERT_TRUE(second.Open(dir / "new", CByteFile::Mode::Write)) << "free again";
    CByteFile reader;
    EXPECT_FALSE(reader.Open(dir / "new", CByteFile::Mode::Read)) << "readers see it held";
    // Discard gives up the second save, and the bytes of the first one must still be there.
    second.Discard();
    EXPECT_EQ(ReadBytes(dir / "new"), Bytes("first"));
}

TEST_F(ByteFileLinuxTest, SavesOfDifferentNewFilesIntoOneFolderGoOnTogether) {
    // The hold belongs to one file name, not to the folder: another name opens while the first is
    // held, and the same name is refused.
    CByteFile first, second, same;
    ASSERT_TRUE(first.Open(dir / "clients.met", CByteFile::Mode::Write));
    EXPECT_TRUE(second.Open(dir / "trusted.met", CByteFile::Mode::Write))
        << second.OpenFailureCause();
    EXPECT_FALSE(same.Open(dir / "clients.met", CByteFile::Mode::Write));
    first.Write("a", 1);
    second.Write("b", 1);
    first.Close();
    second.Close();
    EXPECT_EQ(ReadBytes(dir / "clients.met"), Bytes("a"));
    EXPECT_EQ(ReadBytes(dir / "trusted.met"), Bytes("b"));
    // Nor does another program's lock on the folder hold anyone's new files.
    OtherProcessLock folderHolder(dir.Path());
    ASSERT_TRUE(folderHolder.Locked());
    EXPECT_TRUE(Save(dir / "third", "c"));
}

// A file system with only the plainest calls (FAT through FUSE): no unnamed files, no links,
// no rename that refuses to replace, no owners or rights. New files and replacements save.
TEST_F(ByteFileLinuxTest, AFileSystemWithoutLinksOrRightsStillSaves) {
    FileFaults::Armed().noUnnamedTemporary = true;
    FileFaults::Armed().bareFileSystem = true;
    EXPECT_TRUE(Save(dir / "new", "first")) << "a new file";
    EXPECT_EQ(ReadBytes(dir / "new"), Bytes("first"));
    EXPECT_TRUE(Save(dir / "new", "second")) << "an existing file, rewritten in place";
    EXPECT_EQ(ReadBytes(dir / "new"), Bytes("second"));
    // Without unnamed files a temporary needs a name of its own, and this listing shows that none
    // remains after either save.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"new"}));
    EXPECT_TRUE(Journals().empty());
}

// ---- links in a sticky folder that all may write ----

TEST_F(ByteFileLinuxTest, ALinkPlantedInAStickyFolderIsFollowedOnlyAsTheKernelWould) {
    if (!CanSwitchUsers())
        GTEST_SKIP() << "needs root to give a link to another user";
    const std::string sticky = dir / "sticky";
    ASSERT_EQ(::mkdir(sticky.c_str(), 0700), 0);
    // The mode given to mkdir is cut down by the umask, so the full 01777 is set by a separate
    // chmod.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    WriteBytes(dir / "victim", Bytes("victim's"));
    // A link in such a folder is followed when its owner is the process's own user or the folder's
    // owner. We run as user 0: a link of 1234 in a folder of 0 matches neither and is refused,
    // while in a folder of 1234 it matches the folder's owner.
    struct Case {
        const char* name;
        uid_t linkOwner;
        uid_t folderOwner;
        bool followed;
    } cases[] = {
        {"another user's link", 1234, 0, false},
        {"our own link", 0, 1234, true},
        {"the folder owner's link", 1234, 1234, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "victim", Bytes("victim's"));
        const std::string link = sticky + "/credits.rbk";
        ::unlink(link.c_str());
        std::filesystem::create_symlink(dir / "victim", link);
        // lchown changes the owner of the link itself; chown would follow it and change the victim
        // instead.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::chown(sticky.c_str(), c.folderOwner, c.folderOwner), 0);
        CByteFile file;
        const bool opened = file.Open(link, CByteFile::Mode::Write);
        EXPECT_EQ(opened, c.followed) << file.OpenFailureCause();
        if (opened) {
            file.Write("new", 3);
            file.Close();
        } else {
            EXPECT_EQ(file.OpenErrorNumber(), EACCES);
        }
        EXPECT_EQ(ReadBytes(dir / "victim"), Bytes(c.followed ? "new" : "victim's"));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
}

// ---- why an open failed ----

TEST_F(ByteFileLinuxTest, AFailedOpenSaysWhy) {
    WriteBytes(dir / "held", {1});
    // The lock is held by another process and lasts as long as this object, so it must outlive the
    // loop over the cases.
    OtherProcessLock holder(dir / "held");
    ASSERT_TRUE(holder.Locked());
    struct Case {
        const char* name;
        std::string path;
        CByteFile::Mode mode;
        int errorNumber;
    } cases[] = {
        {"missing file", dir / "missing", CByteFile::Mode::Read, ENOENT},
        {"missing folder", dir / "nofolder/f", CByteFile::Mode::Write, ENOENT},
        {"a folder", dir.Dir(), CByteFile::Mode::Write, EISDIR},
        {"a folder, reading", dir / ".", CByteFile::Mode::Read, EISDIR},
        {"held", dir / "held", CByteFile::Mode::Write, EWOULDBLOCK},
        {"held, reading", dir / "held", CByteFile::Mode::Read, EWOULDBLOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteFile file;
        EXPECT_FALSE(file.Open(c.path, c.mode));
        EXPECT_EQ(file.OpenErrorNumber(), c.errorNumber) << file.OpenFailureCause();
        EXPECT_FALSE(file.OpenFailureCause().empty());
    }
    // The other half of the promise: an open that succeeds reports error number 0 and an empty
    // cause.
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "fine", CByteFile::Mode::Write));
    EXPECT_EQ(file.OpenErrorNumber(), 0);
    EXPECT_EQ(file.OpenFailureCause(), "");
}

TEST_F(ByteFileLinuxTest, NoPermissionIsTheCauseForAnotherUser) {
    if (!CanSwitchUsers())
        GTEST_SKIP() << "needs root to act as another user";
    WriteBytes(dir / "private", {1});
    ASSERT_EQ(::chmod((dir / "private").c_str(), 0600), 0);
    // The other user must be able to enter the folder but not write to it. Then EACCES for
    // "private" comes from the file's own 0600, and EACCES for "new" from the folder.
    ASSERT_EQ(::chmod(dir.Dir().c_str(), 0755), 0);
    // The switch of user happens in a child, so the test process keeps its root rights for the
    // tests that follow. Code 10 means that the switch itself failed.
    const ChildOutcome outcome = RunInChild([&] {
        if (!BecomeUser(1234, 1234))
            return 10;
        CByteFile reader, writer, creator;
        if (reader.Open(dir / "private", CByteFile::Mode::Read) ||
            reader.OpenErrorNumber() != EACCES)
            return 1;
        if (writer.Open(dir / "private", CByteFile::Mode::Write) ||
            writer.OpenErrorNumber() != EACCES)
            return 2;
        if (creator.Open(dir / "new", CByteFile::Mode::Write) ||
            creator.OpenErrorNumber() != EACCES)
            return 3;
        return 0;
    });
    EXPECT_TRUE(outcome.ExitedWith(0)) << "code " << outcome.code;
}

// ---- syncing and closing ----

TEST_F(ByteFileLinuxTest, ASaveSyncsItsFileOnce) {
    WriteBytes(dir / "f", {1});
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "replacing" : "creating");
        // Reset in each round, so that creating and replacing are each held to exactly one sync
        // for Flush and Close together.
        calls::fsyncsOfFiles = 0;
        ASSERT_TRUE(Save(dir / (existing ? "f" : "g"), "new")); // Flush, then Close
        EXPECT_EQ(calls::fsyncsOfFiles, 1);
    }
}

TEST_F(ByteFileLinuxTest, ACloseThatFailsOnceTheFileIsInPlaceIsNoFailedSave) {
    WriteBytes(dir / "f", {1});
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / "f", CByteFile::Mode::Write));
    file.Write("new", 3);
    file.Flush();
    // Set only after Flush, so the failures fall within Close. Every close in the process fails
    // while this is set, so it is cleared before ReadBytes opens files again.
    calls::failEveryClose = true;
    EXPECT_NO_THROW(file.Close());
    calls::failEveryClose = false;
    EXPECT_EQ(ReadBytes(dir / "f"), Bytes("new"));
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"f"}));
}

// ---- rewriting in place ----

TEST_F(ByteFileLinuxTest, AFileWithOtherHardLinksIsRewrittenInPlaceForEveryName) {
    // The old content has 11 bytes and the new one 3, so a rewrite in place must also shorten the
    // file, or "new" would be followed by old bytes.
    WriteBytes(dir / "f", Bytes("old content"));
    ASSERT_EQ(::link((dir / "f").c_str(), (dir / "g").c_str()), 0);
    ASSERT_TRUE(Save(dir / "f", "new"));
    EXPECT_EQ(ReadBytes(dir / "f"), Bytes("new"));
    EXPECT_EQ(ReadBytes(dir / "g"), Bytes("new")) << "a rename would have split the links";
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"f", "g"}));
}

TEST_F(ByteFileLinuxTest, AFailedInPlaceRewritePutsTheOldBytesBack) {
    const std::string name = "linked-" + std::to_string(::getpid());
    WriteBytes(dir / name, Bytes("old content"));
    ASSERT_EQ(::link((dir / name).c_str(), (dir / "other").c_str()), 0);
    {
        CByteFile file;
        ASSERT_TRUE(file.Open(dir / name, CByteFile::Mode::Write));
        EXPECT_EQ(Journals().size(), 1u) << "a copy of the old bytes is kept meanwhile";
        file.Write("x", 1);
        // Sends the "x" on from the buffer before the sync is made to fail, so that there is a
        // change to undo.
        file.FlushBuffer();
        FileFaults::Armed().failSync = true;
        EXPECT_THROW(file.Close(), FileError);
        file.Discard();
    }
    EXPECT_EQ(ReadBytes(dir / name), Bytes("old content"));
    EXPECT_EQ(ReadBytes(dir / "other"), Bytes("old content"));
    EXPECT_TRUE(Journals().empty());
}

TEST_F(ByteFileLinuxTest, AnInPlaceRewriteThatFailsToFinishAndToPutBackSaysSoFromClose) {
    const std::string name = "unfinished-" + std::to_string(::getpid());
    WriteBytes(dir / name, Bytes("old content"));
    ASSERT_EQ(::link((dir / name).c_str(), (dir / "other").c_str()), 0);
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / name, CByteFile::Mode::Write));
    file.Write("x", 1);
    FileFaults::Armed().failSync = true;
    FileFaults::Armed().failRestore = true;
    // With both faults armed Close has two failures to tell of. The failed restore must win over
    // the failed sync, because it means that the file may now hold neither version whole.
    try {
        file.Close();
        ADD_FAILURE() << "Close should have raised";
    } catch (const FileError& e) {
        // rfind with a start position of 0 can match only at the very beginning, so this tests for
        // a prefix; longer text may follow it.
        EXPECT_EQ(e.Operation().rfind("Restoring", 0), 0u) << e.Operation();
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Journals().size(), 1u) << "the copy is kept";
    ExpectTheNextOpenPutsBack(name, "old content");
}

TEST_F(ByteFileLinuxTest, AnInPlaceRewriteThatCannotPutTheOldBytesBackSaysSo) {
    const std::string name = "unrestorable-" + std::to_string(::getpid());
    WriteBytes(dir / name, Bytes("old content"));
    ASSERT_EQ(::link((dir / name).c_str(), (dir / "other").c_str()), 0);
    CByteFile file;
    ASSERT_TRUE(file.Open(dir / name, CByteFile::Mode::Write));
    file.Write("x", 1);
    // Only the restore is made to fail here. Discard has nothing to finish, but it still has to
    // put the old bytes back, and so it can raise.
    FileFaults::Armed().failRestore = true;
    try {
        file.Discard();
        ADD_FAILURE() << "Discard should have raised";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Operation().rfind("Restoring", 0), 0u) << e.Operation();
        const auto copies = Journals();
        ASSERT_EQ(copies.size(), 1u) << "the copy is kept";
        // The message must contain the full path of the kept copy, so that a user can find the old
        // bytes by hand.
        EXPECT_NE(e.Operation().find(*copies.begin()), std::string::npos) << e.Operation();
    }
    ExpectTheNextOpenPutsBack(name, "old content");
}

} // namespace
