// The running-peer check against a real named mutex, held by another process as a running eMule
// holds its own.

#include "PeerAwareness.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

const std::string kGuid = "EMULE-{4EADC6FC-516F-4b7c-9066-97D893649570}";

void WritePreferences(const TempDir& dir, const std::string& text) {
    WriteBytes(dir / "preferences.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(EMuleMutex, TheMutexOfThePortInPreferencesIniIsARunningEMule) {
    TempDir dir;
    WritePreferences(dir, "[eMule]\r\nPort=14711\r\n");
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
    MutexHolder eMule(kGuid + ":14711");
    ASSERT_TRUE(eMule.Held());
    EXPECT_TRUE(PeerSystem::NamedMutexExists(kGuid + ":14711"));
    EXPECT_EQ(RunningPeerIn(dir.Dir()), Peer::EMule);
    // Looking took nothing away: the mutex is still there while its holder runs.
    EXPECT_EQ(RunningPeerIn(dir.Dir()), Peer::EMule);
    eMule.Release();
    EXPECT_FALSE(PeerSystem::NamedMutexExists(kGuid + ":14711"));
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
}

TEST(EMuleMutex, AnEMuleOnAnotherPortIsAnotherInstance) {
    TempDir dir;
    WritePreferences(dir, "[eMule]\r\nPort=14712\r\n");
    MutexHolder other(kGuid + ":14713");
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
}

TEST(EMuleMutex, TheBareMutexOfOlderVersionsCounts) {
    TempDir dir;
    WritePreferences(dir, "[eMule]\r\nPort=14714\r\n");
    MutexHolder older(kGuid);
    ASSERT_TRUE(older.Held());
    EXPECT_EQ(RunningPeerIn(dir.Dir()), Peer::EMule);
}

TEST(EMuleMutex, OnlyAConfigurationFolderOfEMuleIsAsked) {
    // Without preferences.ini the folder is not eMule's, whatever eMule runs elsewhere.
    TempDir dir;
    MutexHolder running(kGuid + ":4662");
    ASSERT_TRUE(running.Held());
    EXPECT_EQ(RunningPeerIn(dir.Dir()), std::nullopt);
    WritePreferences(dir, "[eMule]\r\nNick=x\r\n"); // no port: eMule's default 4662
    EXPECT_EQ(RunningPeerIn(dir.Dir()), Peer::EMule);
}

TEST(AMuleMutex, MuleLockIsARunningAMuleInAFolderOfAMule) {
    // aMule for Windows checks for itself with the session's mutex "muleLock", whatever its
    // folder: so only a configuration folder of aMule's is asked.
    TempDir amule, plain;
    WriteBytes(amule / "amule.conf", {});
    EXPECT_EQ(RunningPeerIn(amule.Dir()), std::nullopt);
    MutexHolder running("muleLock");
    ASSERT_TRUE(running.Held());
    EXPECT_EQ(RunningPeerIn(amule.Dir()), Peer::AMule);
    EXPECT_EQ(RunningPeerIn(plain.Dir()), std::nullopt);
    running.Release();
    EXPECT_EQ(RunningPeerIn(amule.Dir()), std::nullopt);
}

} // namespace
