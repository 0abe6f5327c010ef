// The running-peer check against a real fcntl lock held by another process.

#include "PeerAwareness.h"
#include "PeerProcesses.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/file.h>

namespace {

TEST(RunningPeer, ALockedMuleLockIsARunningAMule) {
    TempDir dir;
    FcntlLockHolder amule(dir / "muleLock");
    ASSERT_TRUE(amule.Locked());
    EXPECT_EQ(RunningPeerIn(dir.Dir()), Peer::AMule);
    EXPECT_EQ(PeerSystem::FileWriteLock(dir / "muleLock"), PeerSystem::LockState::Held);
    // Looking took nothing away: the holder still has its lock, so no one else can take it.
    EXPECT_EQ(RunningPeerIn(dir.Dir()), Peer::AMule);
    EXPECT_FALSE(AnotherProcessCouldLock(dir / "muleLock"));
    amule.Release();
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
}

TEST(RunningPeer, AMuleLockLeftBehindByACrashIsNotARunningPeer) {
    // wxSingleInstanceChecker removes its file on a clean exit; after a crash the file stays,
    // unlocked, holding the dead process's number.
    TempDir dir;
    WriteBytes(dir / "muleLock", {'4', '2', 0});
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
    EXPECT_TRUE(AnotherProcessCouldLock(dir / "muleLock"));
}

TEST(RunningPeer, NothingRunsInAFolderWithoutTraces) {
    TempDir dir;
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
    EXPECT_EQ(PeerSystem::FileWriteLock(dir / "missing"), PeerSystem::LockState::None);
    EXPECT_TRUE(dir.Entries().empty()); // looking created nothing
}

TEST(RunningPeer, ALockOfAnotherKindOrOnAnotherFileIsNoAMule) {
    // aMule's checker uses fcntl; a flock or a lock on some other file says nothing about it.
    TempDir dir;
    WriteBytes(dir / "muleLock", {});
    OtherProcessLock flocked(dir / "muleLock");
    ASSERT_TRUE(flocked.Locked());
    FcntlLockHolder other(dir / "clients.met");
    ASSERT_TRUE(other.Locked());
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
}

TEST(RunningPeer, NoNamedMutexesOnThisSystem) {
    TempDir dir;
    WriteBytes(dir / "preferences.ini", {});
    EXPECT_FALSE(PeerSystem::NamedMutexExists("EMULE-{4EADC6FC-516F-4b7c-9066-97D893649570}"));
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
}

} // namespace
