// CByteFile on Windows alone: the system's words for a failed open, what a killed save
// leaves, the rename that replaces, what a replacement keeps of the target, long names, and
// the in-place rewrite; tests/files/ByteFileTest.cpp covers what both platforms share.

#include "ByteFile.h"
#include "LayerFiles.h"
#include "StateFolder.h"
#include "SystemError.h"
#include "TempDir.h"
#include "Win32FileHooks.h"
#include "WindowsText.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>
// Builds on windows.h.
#include <aclapi.h>
#include <sddl.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::wstring LongForm(const std::string& path) {
    std::wstring out;
    EXPECT_TRUE(SystemPath(path, out)) << path;
    return out;
}

// Steps by 7 and wraps at 256: seed 1 gives 1, 8, 15 and so on. Two different seeds differ at
// every index, so a file made partly of old and partly of new bytes equals neither pattern.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

class ByteFileWindowsTest : public ::testing::Test {
  protected:
    // Runs even when an ASSERT has ended the test early. Armed faults and hooks belong to no test
    // object, so one left armed would reach into the next test.
    void TearDown() override {
        FileFaults::DisarmAll();
        Win32FileHooks::DisarmAll();
    }
    TempDir dir;
};

TEST_F(ByteFileWindowsTest, AFailedOpenSaysWhyInTheSystemsWords) {
    WriteBytes(dir / "held", {1});
    OtherProcessLock holder(dir / "held");
    ASSERT_TRUE(holder.Locked());
    // Each path must be refused for its own reason. The byte 0xff occurs nowhere in valid UTF-8,
    // so that name cannot be converted, and "held" is open in another process, which blocks
    // reading as well as writing.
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
        // Nothing here opens or saves the target between the kill and the checks, so the
        // half-written file has to vanish with the process that was writing it, not through a
        // later tidying.
        saver.Kill();
        if (existing) {
            EXPECT_EQ(dir.Entries(), (std::set<std::string>{"out.rbk"}));
            EXPECT_EQ(ReadBytes(dir / "out.rbk"), (Bytes{1, 2, 3}));
        } else {
            EXPECT_EQ(dir.Entries(), (std::set<std::string>{}));
        }
    }
}

// ---- the rename that replaces ----

TEST_F(ByteFileWindowsTest, TheTargetsNameNeverGoesMissingWhileItIsReplaced) {
    const std::string path = dir / "watched.rbk";
    const std::wstring wide = LongForm(path);
    SaveThroughLayer(path, Pattern(1000, 1));
    std::atomic<bool> saving{true};
    std::atomic<int> looks{0}, missing{0};
    std::thread watcher([&] {
        while (saving) {
            // Any failure to read the attributes counts as missing, so a gap between removing the
            // old file and naming the new one fails the test if a single look falls into it.
            if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
                ++missing;
            ++looks;
        }
    });
    for (int round = 0; round < 20; ++round)
        SaveThroughLayer(path, Pattern(200000, static_cast<std::uint8_t>(round)));
    // Ends the watcher's loop; join would wait for ever without it. The last of the 20 rounds is
    // round 19, the seed expected below.
    saving = false;
    watcher.join();
    EXPECT_GT(looks, 0);
    EXPECT_EQ(missing, 0) << "of " << looks << " looks at the name";
    EXPECT_EQ(LoadThroughLayer(path), Pattern(200000, 19));
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"watched.rbk"}));
}

// Turns the file's access list into its text form (SDDL), so two lists can be compared as strings.
std::string SecurityText(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(LongForm(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return "no security descriptor";
    wchar_t* text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
    const std::string out = text != nullptr ? Utf8FromUtf16(std::wstring(text)) : "";
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return out;
}

TEST_F(ByteFileWindowsTest, AReplacementKeepsTheTargetsAttributesAndAccessList) {
    const std::string path = dir / "kept.rbk";
    SaveThroughLayer(path, {1});
    ASSERT_TRUE(::SetFileAttributesW(LongForm(path).c_str(),
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // Wine makes a file's access list from its Unix mode and does not keep one that is set,
    // so here it is the list as Wine gives it; on Windows it is the file's own.
    const std::string before = SecurityText(path);

    // The replacement is a different file put under the old name, so the attributes and access
    // list survive only if they are carried over to it.
    SaveThroughLayer(path, {2, 2});
    EXPECT_EQ(LoadThroughLayer(path), (Bytes{2, 2}));
    const DWORD attributes = ::GetFileAttributesW(LongForm(path).c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(SecurityText(path), before);
}

TEST_F(ByteFileWindowsTest, TheRenameWaitsForAProgramThatHoldsTheFinishedFileForAMoment) {
    const std::string path = dir / "busy.rbk";
    // As a virus scanner would, another program opens the finished file just before it is
    // put in place, and lets go of it a little later, or only after the save gave up.
    static TempDir* folder;
    // The hook below captures nothing, so it finds the folder and hands over the lock through
    // these statics; scanner is atomic because letGo reads it from another thread.
    static std::atomic<OtherProcessLock*> scanner;
    folder = &dir;
    for (const bool briefly : {true, false}) {
        SCOPED_TRACE(briefly ? "held for a moment" : "held until the save gave up");
        SaveThroughLayer(path, {1});
        scanner = nullptr;
        Win32FileHooks::Armed().atStep = [](const char* step) {
            if (std::string(step) != "closed")
                return;
            for (const std::string& name : folder->Entries())
                if (name[0] == '.')
                    scanner = new OtherProcessLock(*folder / name);
        };
        std::atomic<bool> saveOver{false};
        // Waits up to 10 seconds (2000 times 5 ms) for the hook to take hold, so the thread ends
        // even if that step does not come. It then keeps the file for 300 ms, and in the second
        // round until saveOver is set.
        std::thread letGo([&] {
            for (int wait = 0; scanner == nullptr && wait < 2000; ++wait)
                ::Sleep(5);
            ::Sleep(300);
            while (!briefly && !saveOver)
                ::Sleep(5);
            if (scanner != nullptr)
                scanner.load()->Release();
        });
        bool saved = false;
        {
            CByteFile file;
            // EXPECT rather than ASSERT: returning here would destroy letGo before it is joined,
            // which ends the whole program.
            EXPECT_TRUE(file.Open(path, CByteFile::Mode::Write));
            file.Write("\2", 1);
            try {
                file.Close();
                saved = true;
            } catch (const FileError& e) {
                EXPECT_EQ(e.ErrorNumber(), ERROR_SHARING_VIOLATION) << e.what();
            }
        }
        // Set only after file is destroyed, so in the second round the other program holds the
        // hidden file through the save's own clean-up too.
        saveOver = true;
        // Has to come before the next save, whose "closed" step would otherwise start another
        // holder.
        Win32FileHooks::DisarmAll();
        letGo.join();
        ASSERT_TRUE(scanner != nullptr && scanner.load()->Locked())
            << "the other program held the finished file";
        delete scanner.load();
        EXPECT_EQ(saved, briefly);
        EXPECT_EQ(LoadThroughLayer(path), (Bytes{static_cast<std::uint8_t>(briefly ? 2 : 1)}));
        if (!briefly) {
            // The finished file could not be removed while the other program held it; the
            // target is there, so the next save removes it.
            EXPECT_EQ(dir.Entries().size(), 2u);
            SaveThroughLayer(path, {1});
        }
        EXPECT_EQ(dir.Entries(), (std::set<std::string>{"busy.rbk"}));
    }
}

// ---- a missing target and the file a killed save left ----

TEST_F(ByteFileWindowsTest, TheNextOpenOfAMissingTargetPutsTheFinishedFileInItsPlace) {
    const std::string path = dir / "lost.rbk";
    // An earlier run finished the new file, and was killed before it could put it in place
    // (or the old file was taken away meanwhile): the hidden file holds the only copy.
    WriteBytes(dir / ".lost.rbk.older1", {1});
    ::Sleep(20);
    // The pause makes this file later than older1, so one of them is clearly the newest.
    WriteBytes(dir / ".lost.rbk.newer2", {2, 2});
    EXPECT_EQ(LoadThroughLayer(path), (Bytes{2, 2})) << "reading finds the newest";
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"lost.rbk", ".lost.rbk.older1"}));
    SaveThroughLayer(path, {3});
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"lost.rbk"})) << "once in place, tidied";

    // A save that fails still leaves the recovered file there, not nothing.
    std::filesystem::remove(path);
    WriteBytes(dir / ".lost.rbk.newer3", {4, 4, 4});
    {
        CByteFile file;
        // Open has already put newer3 in place by the time Close fails, so the failed save falls
        // back to those three bytes.
        ASSERT_TRUE(file.Open(path, CByteFile::Mode::Write));
        FileFaults::Armed().failSync = true;
        EXPECT_THROW(file.Close(), FileError);
    }
    EXPECT_EQ(LoadThroughLayer(path), (Bytes{4, 4, 4}));
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"lost.rbk"}));

    // Neither an empty file (a save killed as it began) nor a live writer's is taken.
    std::filesystem::remove(path);
    WriteBytes(dir / ".lost.rbk.empty0", {});
    WriteBytes(dir / ".lost.rbk.live00", {5});
    // live00 has content, so only the lock keeps it from being taken; empty0 is passed over for
    // having no bytes. With no candidate left, the open reports a plain missing file and both
    // stay.
    OtherProcessLock liveWriter(dir / ".lost.rbk.live00");
    ASSERT_TRUE(liveWriter.Locked());
    CByteFile reader;
    EXPECT_FALSE(reader.Open(path, CByteFile::Mode::Read));
    EXPECT_EQ(reader.OpenErrorNumber(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{".lost.rbk.empty0", ".lost.rbk.live00"}));
}

// ---- long names, and what a failure names ----

TEST_F(ByteFileWindowsTest, NamesUpToTheSystemsLimitSaveAndTidyUp) {
    // The hidden names in the tests above are 8 characters longer than their target: 247 + 8 gives
    // 255, the usual limit for one name, and 248 is the first length where such a name no longer
    // fits. At 255 the target alone fills the limit. The length includes the ending, so 255 means
    // 251 times n and ".rbk".
    for (const std::size_t length : {247u, 248u, 251u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".rbk";
        // Another target whose name begins the same way: its leftovers are not this one's.
        const std::string sibling = std::string(length - 4, 'n') + ".met";
        const std::string path = dir / name;
        SaveThroughLayer(path, {1});
        SaveThroughLayer(path, {2, 2});
        SaveThroughLayer(dir / sibling, {9});
        EXPECT_EQ(LoadThroughLayer(path), (Bytes{2, 2}));
        EXPECT_EQ(dir.Entries(), (std::set<std::string>{name, sibling}));
        // A save of the sibling killed after its file was finished leaves its hidden file,
        // which a save of this target leaves alone and the sibling's next save removes.
        HoldingProgram killed(L"ratiobooks-file-holder.exe",
                              L"stop-at \"" + Widen(dir / sibling) + L"\" closed");
        ASSERT_EQ(killed.Answer(), '1');
        killed.Kill();
        // Both targets and the sibling's hidden file. The count stays at 3 when this target is
        // saved and drops to 2 only with the sibling's own save.
        EXPECT_EQ(dir.Entries().size(), 3u);
        SaveThroughLayer(path, {3});
        EXPECT_EQ(LoadThroughLayer(path), (Bytes{3}));
        EXPECT_EQ(dir.Entries().size(), 3u);
        SaveThroughLayer(dir / sibling, {8});
        EXPECT_EQ(dir.Entries(), (std::set<std::string>{name, sibling}));
        std::filesystem::remove(path);
        std::filesystem::remove(dir / sibling);
        EXPECT_EQ(dir.Entries(), (std::set<std::string>{}));
    }
}

TEST_F(ByteFileWindowsTest, ANameTheSystemRefusesIsReportedWithTheTargetsOwnCause) {
    const std::string path = dir / (std::string(300, 'x') + ".rbk");
    // Asks the system directly for its answer to a name of 304 characters, so the test needs no
    // fixed error number. A hidden name could be refused for a reason of its own; what the caller
    // must see is the error for the name they gave.
    HANDLE direct = ::CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_EQ(direct, INVALID_HANDLE_VALUE);
    const int targetsCause = static_cast<int>(::GetLastError());
    CByteFile file;
    EXPECT_FALSE(file.Open(path, CByteFile::Mode::Write));
    EXPECT_EQ(file.OpenErrorNumber(), targetsCause) << file.OpenFailureCause();
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{}));
}

// ---- a new target, and the long-path prefix ----

TEST_F(ByteFileWindowsTest, ANewTargetIsHeldAgainstOtherWritersWhileItIsMade) {
    const std::string path = dir / "new.rbk";
    {
        CByteFile first;
        ASSERT_TRUE(first.Open(path, CByteFile::Mode::Write));
        CByteFile second;
        EXPECT_FALSE(second.Open(path, CByteFile::Mode::Write));
        EXPECT_EQ(second.OpenErrorNumber(), ERROR_SHARING_VIOLATION);
        CByteFile unrelated;
        EXPECT_TRUE(unrelated.Open(dir / "other.rbk", CByteFile::Mode::Write))
            << "another name in the same folder is no concern of it";
        first.Write("1", 1);
        first.Close();
        EXPECT_TRUE(second.Open(path, CByteFile::Mode::Write)) << "once it is in place";
    }
    std::filesystem::remove(path);
    // The same clash across processes, so the hold cannot rest on something kept in this program's
    // memory alone.
    OtherProcessLock otherSaver(dir / "new.rbk", OtherProcessLock::Share::Saving);
    ASSERT_TRUE(otherSaver.Locked());
    CByteFile mine;
    EXPECT_FALSE(mine.Open(path, CByteFile::Mode::Write)) << "another program is making it";
    EXPECT_EQ(mine.OpenErrorNumber(), ERROR_SHARING_VIOLATION);
}

TEST_F(ByteFileWindowsTest, TheLongPathPrefixIsReadAsSuchInEitherSpelling) {
    std::string forward = dir / "prefixed.rbk";
    std::replace(forward.begin(), forward.end(), '\\', '/');
    // Both spellings lead to one file, the first with slashes, the second with backslashes. The
    // single entry at the end shows that neither produced a second file or left a hidden one.
    for (const std::string& path : {"//?/" + forward, "\\\\?\\" + (dir / "prefixed.rbk")}) {
        SCOPED_TRACE(path);
        SaveThroughLayer(path, {7});
        SaveThroughLayer(path, {7, 7});
        EXPECT_TRUE(PathExists(path));
        EXPECT_EQ(LoadThroughLayer(path), (Bytes{7, 7}));
        EXPECT_EQ(dir.Entries(), (std::set<std::string>{"prefixed.rbk"}));
    }
}

// ---- rewriting in place ----

class InPlaceTest : public ByteFileWindowsTest {
  protected:
    // From here on no replacement can be made beside the target, so a save writes over the target
    // itself and its old bytes are at risk meanwhile; a copy of them goes to the state folder. The
    // inherited TearDown disarms the hook.
    void SetUp() override { Win32FileHooks::Armed().folderRefusesNewFiles = true; }
    ScratchStateFolder state;
};

TEST_F(InPlaceTest, AFolderThatRefusesNewFilesGetsTheTargetRewrittenInPlace) {
    const std::string path = dir / "in-place.rbk";
    // WriteBytes makes the target, because the layer cannot create a file here, as the end of this
    // test shows.
    WriteBytes(path, Pattern(300000, 1));
    ASSERT_TRUE(::SetFileAttributesW(LongForm(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    SaveThroughLayer(path, Pattern(1000, 2)); // shorter than the old bytes
    // Equality covers the length as well: had the file not been cut to 1000 bytes, 299000 old ones
    // would follow.
    EXPECT_EQ(LoadThroughLayer(path), Pattern(1000, 2));
    SaveThroughLayer(path, Pattern(200000, 3)); // longer
    EXPECT_EQ(LoadThroughLayer(path), Pattern(200000, 3));
    EXPECT_NE(::GetFileAttributesW(LongForm(path).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"in-place.rbk"}));
    EXPECT_EQ(state.OldCopies(), (std::set<std::string>{}));

    CByteFile file; // a new file cannot be made there, and says so
    EXPECT_FALSE(file.Open(dir / "new.rbk", CByteFile::Mode::Write));
    EXPECT_EQ(file.OpenErrorNumber(), ERROR_ACCESS_DENIED);
}

TEST_F(InPlaceTest, AFailedRewritePutsTheOldBytesBack) {
    const std::string path = dir / "in-place.rbk";
    const Bytes old = Pattern(300000, 1);
    WriteBytes(path, old);
    {
        CByteFile file;
        ASSERT_TRUE(file.Open(path, CByteFile::Mode::Write));
        // Shorter than the old file by 100000 bytes, so the check below covers the length put back
        // as well as the bytes.
        const Bytes fresh = Pattern(200000, 2);
        file.Write(fresh.data(), fresh.size());
        FileFaults::Armed().failSync = true;
        EXPECT_THROW(file.Close(), FileError);
    }
    EXPECT_EQ(LoadThroughLayer(path), old);
    EXPECT_EQ(state.OldCopies(), (std::set<std::string>{}));
}

TEST_F(InPlaceTest, OldBytesThatCannotGoBackAreKeptAndPutBackByTheNextOpen) {
    const std::string path = dir / "in-place.rbk";
    const Bytes old = Pattern(300000, 1);
    WriteBytes(path, old);
    {
        CByteFile file;
        ASSERT_TRUE(file.Open(path, CByteFile::Mode::Write));
        file.Write("x", 1);
        // Sends the byte on towards the target; without this it could still sit in the buffer,
        // leaving Discard nothing to put back.
        file.FlushBuffer();
        FileFaults::Armed().failRestore = true;
        try {
            file.Discard();
            ADD_FAILURE() << "the failure was not reported";
        } catch (const FileError& e) {
            EXPECT_EQ(e.Operation().rfind("Restoring the old content from ", 0), 0u)
                << e.Operation();
        }
    }
    // The copy is now the only whole version of the old bytes, so a failed restore must not delete
    // it. It goes only after the next open has put it back.
    EXPECT_EQ(state.OldCopies().size(), 1u);
    EXPECT_EQ(LoadThroughLayer(path), old) << "reading puts the old bytes back first";
    EXPECT_EQ(state.OldCopies(), (std::set<std::string>{}));
}

} // namespace
