// A save ended from outside, as a crash or the task manager ends a program: another program
// (ratiobooks-file-holder.exe) saves, and is killed (TerminateProcess) at each step of its save
// in turn, then at random moments. After each kill the next open of the target finds the old
// file or the new one whole, and the next save leaves nothing else behind.

#include "ByteFile.h"
#include "EnvironmentNumber.h"
#include "LayerFiles.h"
#include "StateFolder.h"
#include "TempDir.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <windows.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Way { Replacing, Creating, InPlace };

const char* NameOf(Way way) {
    switch (way) {
    case Way::Replacing:
        return "replacing save";
    case Way::Creating:
        return "save of a new file";
    case Way::InPlace:
        return "rewrite in place";
    }
    return "";
}

Bytes AsBytes(const std::vector<char>& chars) {
    return Bytes(chars.begin(), chars.end());
}

class KilledSaveTest : public ::testing::Test {
  protected:
    // The old file, unless the save makes a new one.
    Bytes Prepare(Way way, std::size_t size) {
        std::error_code ignored;
        std::filesystem::remove(target_, ignored);
        if (way == Way::Creating)
            return {};
        Bytes old(size);
        for (std::size_t i = 0; i < size; ++i)
            old[i] = static_cast<std::uint8_t>(200 + i % 37);
        WriteBytes(target_, old);
        return old;
    }
    static std::wstring Mode(const wchar_t* mode, Way way) {
        return std::wstring(mode) + (way == Way::InPlace ? L"-in-place" : L"");
    }
    std::wstring Arguments(const wchar_t* mode, Way way, std::size_t number) const {
        return Mode(mode, way) + L" \"" + Widen(target_) + L"\" " + std::to_wstring(number);
    }
    // Anything but the target: a hidden file beside it, a copy of old bytes.
    bool NothingElseLeft() const {
        std::set<std::string> entries = dir.Entries();
        entries.erase("credits.rbk");
        return entries.empty() && state.OldCopies().empty();
    }
    // The next save, as the user makes it, tidies up.
    void SaveAgain() { SaveThroughLayer(target_, {'z'}); }

    TempDir dir;
    ScratchStateFolder state;
    const std::string target_ = dir / "credits.rbk";
};

TEST_F(KilledSaveTest, AKillAtEveryStepLeavesTheOldOrTheNewFile) {
    const Bytes fresh = AsBytes(HolderBytes(kHolderStepSaveSize));
    for (const Way way : {Way::Replacing, Way::Creating, Way::InPlace}) {
        int leftSomething = 0;
        std::size_t step = 1;
        for (;; ++step) {
            SCOPED_TRACE(std::string(NameOf(way)) + ", killed at step " + std::to_string(step));
            const Bytes old = Prepare(way, 70000);
            HoldingProgram saver(L"ratiobooks-file-holder.exe", Arguments(L"stop-at", way, step));
            ASSERT_NE(saver.Answer(), '0') << "the save did not start";
            if (saver.Answer() == '2') { // finished before it came to that step
                saver.Release();
                EXPECT_EQ(LoadThroughLayer(target_), fresh);
                EXPECT_GT(step, 4u) << "it stopped at its steps";
                break;
            }
            ASSERT_EQ(saver.Answer(), '1');
            saver.Kill();
            if (!NothingElseLeft())
                ++leftSomething;
            const Bytes found = LoadThroughLayer(target_);
            EXPECT_TRUE(found == old || found == fresh)
                << found.size() << " bytes, neither the old nor the new";
            if (way != Way::Creating) {
                EXPECT_FALSE(found.empty()) << "the target's name was left empty";
            }
            SaveAgain();
            EXPECT_TRUE(NothingElseLeft());
            EXPECT_TRUE(PathExists(target_));
        }
        std::cout << "[ killed   ] " << NameOf(way) << ": killed at each of its " << step - 1
                  << " steps, " << leftSomething
                  << " left something behind (the next open or save dealt with it)" << std::endl;
    }
}

// RATIOBOOKS_KILL_ROUNDS and RATIOBOOKS_KILL_RECORDS set the rounds per way and the size of the
// file saved (as many records of a native file).
TEST_F(KilledSaveTest, KillsAtRandomMomentsLeaveTheOldOrTheNewFileWhole) {
    const int rounds = EnvironmentNumber("RATIOBOOKS_KILL_ROUNDS", 3);
    // As large as a native file of that many records.
    const std::size_t size =
        24 + 123 * static_cast<std::size_t>(EnvironmentNumber("RATIOBOOKS_KILL_RECORDS", 20000));
    const Bytes fresh = AsBytes(HolderBytes(size));
    std::mt19937 random(std::random_device{}());
    for (const Way way : {Way::Replacing, Way::InPlace}) {
        SCOPED_TRACE(NameOf(way));
        // How long a whole save takes, from the moment the other program says it begins to
        // the moment it says it is done (its ending takes longer than that under Wine).
        Prepare(way, size / 2);
        HoldingProgram timed(L"ratiobooks-file-holder.exe", Arguments(L"save-whole", way, size));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(timed.Answer(), '1');
        ASSERT_EQ(timed.NextAnswer(), '2');
        const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(timed.EndedWell());

        int completed = 0, missing = 0, leftSomething = 0, oldWhole = 0, newWhole = 0, torn = 0;
        for (int round = 0; round < rounds; ++round) {
            const Bytes old = Prepare(way, size / 2);
            HoldingProgram saver(L"ratiobooks-file-holder.exe",
                                 Arguments(L"save-whole", way, size));
            ASSERT_EQ(saver.Answer(), '1');
            std::uniform_int_distribution<long long> moment(0, saveTime.count() * 6 / 5);
            ::Sleep(static_cast<DWORD>(moment(random) / 1000));
            saver.Kill();
            if (saver.EndedWell())
                ++completed;
            if (!PathExists(target_))
                ++missing;
            if (!NothingElseLeft())
                ++leftSomething;
            const Bytes found = LoadThroughLayer(target_);
            if (found == old)
                ++oldWhole;
            else if (found == fresh)
                ++newWhole;
            else
                ++torn;
            SaveAgain();
            EXPECT_TRUE(NothingElseLeft()) << "round " << round;
            EXPECT_TRUE(PathExists(target_));
        }
        std::cout << "[ killed   ] " << NameOf(way) << ": " << rounds << " rounds of a " << size
                  << "-byte save, " << completed << " finished before the kill; the next open "
                  << "found " << oldWhole << " old, " << newWhole << " new, " << torn << " torn; "
                  << missing << " left the target's name empty, " << leftSomething
                  << " left something behind (the next open or save dealt with it)" << std::endl;
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(torn, 0);
    }
}

} // namespace
