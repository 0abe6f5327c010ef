// Files as they are shared between users and disks: a file of another user's group, a file the
// user may write in a folder the user may not, a file in a sticky folder, a disk that fills up,
// and a pipe where the import expects its trusted.met. Other users are played by a child process
// that changes its user and groups as setpriv does; that needs root, else the tests are skipped.

#include "ChildProcess.h"
#include "HardeningFixture.h"
#include "Messages.h"

#include <cstdlib>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

constexpr uid_t kUser = 1234;
constexpr gid_t kUserGroup = 1234;
constexpr gid_t kSharedGroup = 5000;

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

Owner OwnerOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0};
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

class SharedFileTest : public HardeningTest {
  protected:
    void SetUp() override {
        if (!CanSwitchUsers())
            GTEST_SKIP() << "needs root to act as another user";
        Add(SomeRecords(5));
        ASSERT_EQ(::chmod(dir.Dir().c_str(), 0755), 0);
    }
    // Saves the store to `path` as the user kUser with the shared group beside its own.
    ChildOutcome SaveAsUser(const std::string& path) {
        return RunInChild([&] {
            state.HandTo(kUser);
            if (!BecomeUser(kUser, kUserGroup, {kUserGroup, kSharedGroup}))
                return 10;
            const FileOutcome outcome = files.SaveNative(path);
            return outcome.Succeeded() ? 0 : 20 + static_cast<int>(outcome.result);
        });
    }
    std::vector<u8> Saved() const { return NativeBytes(SomeRecordsInStoreOrder()); }
    std::vector<CreditRecord> SomeRecordsInStoreOrder() const {
        std::vector<CreditRecord> out;
        store.ForEachRecord([&](const CreditRecord& r) { out.push_back(r); });
        return out;
    }
};

TEST_F(SharedFileTest, ASaveByAMemberOfTheFilesGroupKeepsTheGroupAndTheRights) {
    // A folder and a file of the shared group, writable by the group only.
    const std::string shared = dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0770), 0); // whatever the umask, the group may write
    ASSERT_EQ(::chown(shared.c_str(), 0, kSharedGroup), 0);
    const std::string path = shared + "/credits.rbk";
    WriteBytes(path, {1, 2, 3});
    ASSERT_EQ(::chown(path.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);

    const ChildOutcome outcome = SaveAsUser(path);
    ASSERT_TRUE(outcome.ExitedWith(0)) << "code " << outcome.code;
    EXPECT_EQ(ReadBytes(path), Saved());
    const Owner after = OwnerOf(path);
    EXPECT_EQ(after.uid, 0u) << "the owner stays the owner: a member cannot give it back";
    EXPECT_EQ(after.gid, kSharedGroup) << "the group is the file's, not the saver's";
    EXPECT_EQ(after.mode, 0660u);
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"shared"});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared),
                            std::filesystem::directory_iterator{}),
              1);
}

// The extended attributes of a file, ACLs among them, by name.
std::map<std::string, std::string> AttributesOf(const std::string& path) {
    std::map<std::string, std::string> out;
    std::string names(4096, '\0');
    const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        std::string value(4096, '\0');
        const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        out[name] = value;
    }
    return out;
}

bool RunCommand(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

TEST_F(SharedFileTest, AReplacementKeepsTheOwnerTheAclAndTheExtendedAttributes) {
    // A folder whose default ACL would give everyone access to a new file, and a file of
    // another user's that its owner shares with one user by an ACL and has marked.
    const std::string folder = dir / "folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/credits.rbk";
    WriteBytes(path, {1, 2, 3});
    ASSERT_EQ(::chown(path.c_str(), kUser, kUserGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    if (!RunCommand("setfacl -d -m o::rw " + folder) ||
        !RunCommand("setfacl -m u:4321:rw " + path) ||
        !RunCommand("setfattr -n user.note -v kept " + path))
        GTEST_SKIP() << "setfacl and setfattr (packages acl and attr) on a file system that "
                        "keeps ACLs and user attributes are needed";
    const auto attributesBefore = AttributesOf(path);
    ASSERT_EQ(attributesBefore.count("system.posix_acl_access"), 1u);
    ASSERT_EQ(attributesBefore.count("user.note"), 1u);
    const Owner before = OwnerOf(path);

    ASSERT_TRUE(files.SaveNative(path).Succeeded()); // root: the owner can be kept
    EXPECT_EQ(ReadBytes(path), Saved());
    const Owner after = OwnerOf(path);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(AttributesOf(path), attributesBefore) << "ACL and attributes, nothing added";

    // A file without an ACL gets none from the folder's default either.
    ASSERT_TRUE(RunCommand("setfacl -b " + path));
    const auto plain = AttributesOf(path);
    ASSERT_TRUE(files.SaveNative(path).Succeeded());
    EXPECT_EQ(AttributesOf(path), plain);
    EXPECT_EQ(OwnerOf(path).mode, 0600u);
}

// A single file bind-mounted over another (common in containers) cannot be renamed over: it
// is rewritten in place.
TEST_F(SharedFileTest, ABindMountedFileIsRewrittenInPlace) {
    const std::string source = dir / "source.rbk";
    const std::string path = dir / "credits.rbk";
    WriteBytes(source, {1, 2, 3});
    WriteBytes(path, {});
    if (::mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a file cannot be bind-mounted here: " << std::strerror(errno);
    const FileOutcome outcome = files.SaveNative(path);
    ::umount(path.c_str());
    EXPECT_TRUE(outcome.Succeeded()) << outcome.cause;
    EXPECT_EQ(ReadBytes(source), Saved());
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"source.rbk", "credits.rbk"}));
    EXPECT_TRUE(state.Entries().empty());
}

TEST_F(SharedFileTest, AFullStateFolderIsNamedWhenTheOldBytesCannotBeKept) {
    // A file the user may write in a folder the user may not: the old bytes must go to the
    // user's state folder, which is on a full disk.
    const std::string folder = dir / "folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/credits.rbk";
    const std::vector<u8> old = NativeBytes(SomeRecords(1000)); // 123 KB
    WriteBytes(path, old);
    ASSERT_EQ(::chown(path.c_str(), kUser, kUserGroup), 0);
    const std::string disk = dir / "disk";
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0)
        GTEST_SKIP() << "a tiny tmpfs cannot be mounted here: " << std::strerror(errno);
    const ChildOutcome outcome = RunInChild([&] {
        ::setenv("XDG_STATE_HOME", disk.c_str(), 1);
        if (!BecomeUser(kUser, kUserGroup))
            return 10;
        const FileOutcome o = files.SaveNative(path);
        const std::string shown = prompts.boxes.empty() ? "" : prompts.boxes[0].text;
        if (o.result != FileResult::CannotOpen || o.errorNumber != ENOSPC)
            return 1;
        return shown.find(disk + "/ratiobooks") != std::string::npos ? 0 : 2;
    });
    ::umount(disk.c_str());
    EXPECT_TRUE(outcome.ExitedWith(0)) << "code " << outcome.code;
    EXPECT_EQ(ReadBytes(path), old);
}

TEST_F(SharedFileTest, AWritableFileInAFolderTheUserMayNotWriteIsRewrittenInPlace) {
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t fileOwner;
    } cases[] = {
        {"a folder of root's, read-only for the user", 0755, kUser},
        {"a sticky folder, a file of another user's, writable by all", 01777, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir / "folder";
        std::filesystem::remove_all(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const std::string path = folder + "/credits.rbk";
        WriteBytes(path, std::vector<u8>(5000, 9));
        ASSERT_EQ(::chown(path.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        const Owner before = OwnerOf(path);

        const ChildOutcome outcome = SaveAsUser(path);
        ASSERT_TRUE(outcome.ExitedWith(0)) << "code " << outcome.code;
        EXPECT_EQ(ReadBytes(path), Saved());
        const Owner after = OwnerOf(path);
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.gid, before.gid);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator{}),
                  1);
    }
}

// After a kill in the middle of an in-place rewrite, a reader that may not write the file (it
// was made read-only since) reads the old bytes from their copy and says so; the copy stays, and
// the next open that may write the file puts them back.
TEST_F(SharedFileTest, AReaderThatMayNotWriteTheFileReadsTheOldBytesFromTheirCopy) {
    const std::string path = dir / "credits.rbk"; // in a folder the user may not write
    const std::vector<CreditRecord> oldRecords = SomeRecords(1000);
    const std::vector<u8> old = NativeBytes(oldRecords);
    WriteBytes(path, old);
    ASSERT_EQ(::chown(path.c_str(), kUser, kUserGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const ChildOutcome killed = RunInChild([&] {
        state.HandTo(kUser);
        if (!BecomeUser(kUser, kUserGroup))
            return 10;
        CByteFile file;
        if (!StartSave(file, path))
            return 1;
        ::raise(SIGKILL);
        return 2;
    });
    ASSERT_EQ(killed.signal, SIGKILL) << "code " << killed.code;
    const std::vector<u8> torn = ReadBytes(path);
    ASSERT_NE(torn, old);
    // The user opens the file, then loads it: 0 when both get the old bytes, from the copy
    // (and say so) or from the file.
    const auto readAsUser = [&](bool fromCopy) {
        return RunInChild([&] {
            state.HandTo(kUser);
            if (!BecomeUser(kUser, kUserGroup))
                return 10;
            CByteFile reader;
            if (!reader.Open(path, CByteFile::Mode::Read))
                return 1;
            std::vector<u8> bytes(old.size() + 1);
            bytes.resize(reader.Read(bytes.data(), bytes.size()));
            const std::string copy = reader.KeptCopyRead();
            reader.Close();
            if (bytes != old)
                return 2;
            if (copy.empty() == fromCopy)
                return 3;
            if (!files.LoadNative(path).Succeeded() || store.GetCount() != oldRecords.size())
                return 4;
            const std::vector<std::string> reports =
                fromCopy ? std::vector<std::string>{Messages::ReadFromKeptCopy(path, copy)}
                         : std::vector<std::string>{};
            std::vector<std::string> shown;
            for (const auto& box : prompts.boxes)
                shown.push_back(box.text);
            return shown == reports ? 0 : 5;
        });
    };
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const ChildOutcome readOnly = readAsUser(true);
    EXPECT_TRUE(readOnly.ExitedWith(0)) << "code " << readOnly.code;
    EXPECT_EQ(ReadBytes(path), torn) << "a file that may not be written is left as it is";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const ChildOutcome writable = readAsUser(false);
    EXPECT_TRUE(writable.ExitedWith(0)) << "code " << writable.code;
    EXPECT_EQ(ReadBytes(path), old) << "the copy was still there to put back";
}

// A disk so small that the replacement cannot be written next to the old file.
class FullDiskTest : public HardeningTest {
  protected:
    void SetUp() override {
        disk_ = dir / "disk";
        ASSERT_EQ(::mkdir(disk_.c_str(), 0700), 0);
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "a tiny tmpfs cannot be mounted here: " << std::strerror(errno);
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_)
            ::umount(disk_.c_str());
        HardeningTest::TearDown();
    }
    std::string disk_;
    bool mounted_ = false;
};

// Without room for the replacement beside the old file, the file is rewritten in place, its old
// bytes kept in the state folder on another disk.
TEST_F(FullDiskTest, WithoutRoomForTwoCopiesTheFileIsRewrittenInPlace) {
    const std::string path = disk_ + "/credits.rbk";
    const std::vector<u8> old = NativeBytes(SomeRecords(1000)); // 123 KB
    Add(SomeRecords(1500, 5000)); // 184 KB: does not fit beside the old file
    std::vector<CreditRecord> records;
    store.ForEachRecord([&](const CreditRecord& r) { records.push_back(r); });
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        WriteBytes(path, old);
        FileFaults::Armed().noUnnamedTemporary = named;
        const FileOutcome outcome = files.SaveNative(path);
        EXPECT_TRUE(outcome.Succeeded()) << outcome.cause;
        EXPECT_EQ(ReadBytes(path), NativeBytes(records));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk_),
                                std::filesystem::directory_iterator{}),
                  1);
        EXPECT_TRUE(state.Entries().empty());
    }
}

TEST_F(FullDiskTest, AFullDiskFailsTheSaveAndLeavesTheOldFileAndTheSpace) {
    const std::string path = disk_ + "/credits.rbk";
    const std::vector<u8> old = NativeBytes(SomeRecords(1000)); // 123 KB
    WriteBytes(path, old);
    Add(SomeRecords(1500, 5000)); // 184 KB: does not fit beside the old file
    // Nor is there room for the old bytes elsewhere: the state folder is on the same disk.
    ::setenv("XDG_STATE_HOME", disk_.c_str(), 1);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        FileFaults::Armed().noUnnamedTemporary = named;
        const FileOutcome outcome = files.SaveNative(path);
        EXPECT_FALSE(outcome.Succeeded());
        EXPECT_EQ(ReadBytes(path), old);
        std::set<std::string> entries;
        for (const auto& e : std::filesystem::recursive_directory_iterator(disk_))
            if (e.is_regular_file())
                entries.insert(e.path().filename());
        EXPECT_EQ(entries, std::set<std::string>{"credits.rbk"});
        const auto space = std::filesystem::space(disk_);
        EXPECT_GE(space.available, 256u * 1024 - old.size() - 16384) << "the space is given back";
    }
}

TEST_F(HardeningTest, APipeNamedTrustedMetIsNotWaitedFor) {
    WriteBytes(dir / "clients.met", OldMetBytes(SomeRecords(3)));
    ASSERT_EQ(::mkfifo((dir / "trusted.met").c_str(), 0600), 0);
    const ChildOutcome outcome = RunInChild(
        [&] { return files.ImportMet("clients.met", dir.Dir()).Succeeded() ? 0 : 1; }, 5);
    EXPECT_FALSE(outcome.TimedOut()) << "the import hung on the pipe";
    EXPECT_TRUE(outcome.ExitedWith(0)) << "the records are imported without TIP values";
}

TEST_F(HardeningTest, APipeOrADeviceAsTheFileToImportIsRefused) {
    ASSERT_EQ(::mkfifo((dir / "clients.met").c_str(), 0600), 0);
    const std::pair<std::string, std::string> imports[] = {{"clients.met", dir.Dir()},
                                                           {"urandom", "/dev/"}};
    for (const auto& [name, folder] : imports) {
        SCOPED_TRACE(folder + name);
        const ChildOutcome outcome = RunInChild(
            [&, &name = name, &folder = folder] {
                const FileOutcome o = files.ImportMet(name, folder);
                return o.result == FileResult::CannotOpen ? 0 : 1;
            },
            5);
        EXPECT_FALSE(outcome.TimedOut()) << "the import hung or grew without bound";
        EXPECT_TRUE(outcome.ExitedWith(0)) << "code " << outcome.code;
    }
}

} // namespace
