// A save stopped from outside: by SIGINT, SIGTERM or SIGHUP, by a file-size limit, or by kill -9
// at a random moment. A real child process does the save; afterwards the folder holds the
// target alone, with its old bytes or its new ones and nothing in between, and nothing that a
// stopped save left survives the next save.

#include "ChildProcess.h"
#include "EnvironmentNumber.h"
#include "HardeningFixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

enum class Way { Unnamed, Named, InPlace, InPlaceBeside };

const char* NameOf(Way way) {
    switch (way) {
    case Way::Unnamed:
        return "unnamed replacement";
    case Way::Named:
        return "replacement under a hidden name";
    case Way::InPlace:
        return "rewrite in place";
    case Way::InPlaceBeside:
        return "rewrite in place, old bytes beside (a file system without owners or links)";
    }
    return "";
}

// What a child that saves in `way` arms first.
void ArmFor(Way way) {
    FileFaults::Armed().noUnnamedTemporary = way == Way::Named;
    FileFaults::Armed().bareFileSystem = way == Way::InPlaceBeside;
}

// Every byte of a file as the next open through the file layer gives it (which puts back what
// an interrupted save left); empty and a failure when it cannot be opened.
std::vector<u8> ReadThroughFileLayer(const std::string& path) {
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Read)) {
        ADD_FAILURE() << path << ": " << file.OpenFailureCause();
        return {};
    }
    std::vector<u8> bytes(file.GetLength() + 1);
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    file.Close();
    return bytes;
}

// In a child: starts a save of `path`, writes a megabyte, tells the parent, and waits for the
// signal in the middle of the save.
int SaveUntilStopped(const std::string& path, int readyFd) {
    CByteFile file;
    if (!StartSave(file, path))
        return 3;
    const char ready = 1;
    if (::write(readyFd, &ready, 1) != 1)
        return 4;
    for (;;)
        ::pause();
}

class InterruptionTest : public HardeningTest {
  protected:
    // A target with old bytes; for a rewrite in place it gets a second hard link.
    std::vector<u8> PrepareTarget(Way way) {
        const std::vector<u8> old = NativeBytes(SomeRecords(50));
        WriteBytes(target_, old);
        if (way == Way::InPlace) {
            EXPECT_EQ(::link(target_.c_str(), (dir / "other-name").c_str()), 0);
        }
        return old;
    }
    std::set<std::string> ExpectedEntries(Way way) const {
        return way == Way::InPlace ? std::set<std::string>{name_, "other-name"}
                                   : std::set<std::string>{name_};
    }
    // What a stopped save left, in the folder or in the state folder (and a name of the target
    // that went missing); empty when the folder holds the target alone.
    std::string Leftovers(Way way) const {
        std::string out;
        const std::set<std::string> expected = ExpectedEntries(way), found = dir.Entries();
        for (const auto& name : found) {
            if (!expected.contains(name))
                out += " " + name;
        }
        for (const auto& name : expected) {
            if (!found.contains(name))
                out += " (no " + name + ")";
        }
        for (const auto& name : state.Entries())
            out += " state/" + name;
        return out;
    }
    bool LeftSomething(Way way) const { return !Leftovers(way).empty(); }

    // Starts a save of the target in a child, saving in `way`, and returns once the save has
    // written its first megabyte and waits in the middle; -1 when it did not start.
    pid_t StartStoppableSave(Way way) {
        int ready[2];
        if (::pipe(ready) != 0)
            return -1;
        const pid_t child = StartChild([&] {
            ArmFor(way);
            return SaveUntilStopped(target_, ready[1]);
        });
        ::close(ready[1]);
        char got = 0;
        const bool started = ::read(ready[0], &got, 1) == 1;
        ::close(ready[0]);
        return started ? child : -1;
    }

    std::vector<CreditRecord> InStoreOrder() const {
        std::vector<CreditRecord> out;
        store.ForEachRecord([&](const CreditRecord& r) { out.push_back(r); });
        return out;
    }

    const std::string name_ = "credits-" + std::to_string(::getpid()) + ".rbk";
    const std::string target_ = dir / name_;
};

TEST_F(InterruptionTest, AStoppingSignalLeavesOnlyTheOldFile) {
    for (const Way way : {Way::Unnamed, Way::Named, Way::InPlace, Way::InPlaceBeside}) {
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(NameOf(way)) + ", " + strsignal(signalNumber));
            const std::vector<u8> old = PrepareTarget(way);
            const pid_t child = StartStoppableSave(way);
            ASSERT_GT(child, 0) << "the save did not start";
            if (way == Way::Named) {
                EXPECT_EQ(dir.Entries().size(), 2u) << "a hidden file while the save runs";
            }
            ::kill(child, signalNumber);
            const ChildOutcome outcome = WaitForChild(child);
            EXPECT_EQ(outcome.signal, signalNumber) << "the signal still ends the program";
            EXPECT_EQ(dir.Entries(), ExpectedEntries(way));
            EXPECT_EQ(ReadBytes(target_), old);
            EXPECT_TRUE(state.Entries().empty()) << "no copy of the old bytes is left";
            ::unlink((dir / "other-name").c_str());
        }
    }
}

TEST_F(InterruptionTest, AFileSizeLimitFailsTheWriteInsteadOfKillingTheProgram) {
    for (const Way way : {Way::Unnamed, Way::Named, Way::InPlace}) {
        SCOPED_TRACE(NameOf(way));
        const std::vector<u8> old = PrepareTarget(way);
        const ChildOutcome outcome = RunInChild([&] {
            FileFaults::Armed().noUnnamedTemporary = way == Way::Named;
            const rlimit limit{256 * 1024, 256 * 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 5;
            CByteFile file;
            if (!file.Open(target_, CByteFile::Mode::Write))
                return 3;
            const std::vector<char> block(1 << 20, 'n');
            try {
                file.Write(block.data(), block.size());
                file.Close();
            } catch (const FileError& e) {
                file.Discard();
                return e.ErrorNumber() == EFBIG ? 0 : 6;
            }
            return 7;
        });
        EXPECT_TRUE(outcome.ExitedWith(0))
            << "code " << outcome.code << ", signal " << outcome.signal;
        EXPECT_EQ(dir.Entries(), ExpectedEntries(way));
        EXPECT_EQ(ReadBytes(target_), old);
        ::unlink((dir / "other-name").c_str());
    }
}

TEST_F(InterruptionTest, TheNextSaveRemovesWhatAKilledSaveLeft) {
    const std::string prefix = "." + name_ + ".rb-tmp-";
    WriteBytes(target_, {1});
    WriteBytes(dir / (prefix + "Stale1"), {2});
    WriteBytes(dir / (prefix + "Live22"), {3});
    // Look-alikes that are not ours, or not of this target.
    const std::set<std::string> others = {prefix + "short", prefix + "toolong", prefix + "bad-_!",
                                          ".other.rbk.rb-tmp-Stale1", "." + name_ + ".backup1"};
    for (const auto& name : others)
        WriteBytes(dir / name, {4});
    OtherProcessLock liveWriter(dir / (prefix + "Live22"));
    ASSERT_TRUE(liveWriter.Locked());

    CByteFile file;
    ASSERT_TRUE(file.Open(target_, CByteFile::Mode::Write));
    file.Write("new", 3);
    file.Close();

    std::set<std::string> expected = others;
    expected.insert(name_);
    expected.insert(prefix + "Live22"); // another writer is still at it
    EXPECT_EQ(dir.Entries(), expected);
}

// A reader tidies what a killed save left as a writer does, and finds it by listing the file's
// folder: however many other files the folder holds (its listing then takes many reads), the
// hidden replacement goes and the old bytes kept beside the file are put back.
TEST_F(InterruptionTest, TheNextReadTidiesWhatAKilledSaveLeftInACrowdedFolder) {
    for (const Way way : {Way::Named, Way::InPlaceBeside}) {
        SCOPED_TRACE(NameOf(way));
        const std::vector<u8> old = PrepareTarget(way);
        const pid_t child = StartStoppableSave(way);
        ASSERT_GT(child, 0) << "the save did not start";
        ::kill(child, SIGKILL);
        ASSERT_EQ(WaitForChild(child).signal, SIGKILL);
        ASSERT_EQ(dir.Entries().size(), 2u) << "the kill left the hidden file";
        // Made after the kill, so that a file system that lists the newest first lists what the
        // kill left last.
        std::set<std::string> expected = {name_};
        for (int i = 0; i < 3000; ++i) {
            const std::string other = "another-file-of-this-folder-" + std::to_string(i);
            WriteBytes(dir / other, {});
            expected.insert(other);
        }

        EXPECT_EQ(ReadThroughFileLayer(target_), old);
        EXPECT_EQ(dir.Entries(), expected);
        EXPECT_TRUE(state.Entries().empty());
        for (const std::string& other : expected) {
            if (other != name_)
                ::unlink((dir / other).c_str());
        }
    }
}

// A save stopped at each of its steps on disk in turn (every write, sync, truncation, link,
// rename and removal, and each change to what a signal would tidy), as a database tests its
// journal: the child signals itself just before the step. After each stop, the next open finds
// the old file or the new one whole, and nothing is left behind; a stopping signal instead of
// the kill leaves nothing even before that, also when another thread of the program (which
// holds no signal) is the one that receives it.
TEST_F(InterruptionTest, AStopAtEveryStepOfASaveLeavesTheOldOrTheNewFile) {
    Add(SomeRecords(3000, 7)); // several writes of the buffer
    struct Stop {
        int signalNumber;
        bool otherThread;
    };
    for (const Way way : {Way::Unnamed, Way::Named, Way::InPlace, Way::InPlaceBeside}) {
        for (const Stop stop : {Stop{SIGKILL, false}, Stop{SIGTERM, false}, Stop{SIGTERM, true}}) {
            const int signalNumber = stop.signalNumber;
            const std::string kind = std::string(strsignal(signalNumber)) +
                                     (stop.otherThread ? " with another thread" : "");
            SCOPED_TRACE(std::string(NameOf(way)) + ", " + kind);
            const std::vector<u8> old = NativeBytes(SomeRecords(1000, 3)); // 2 blocks to copy
            WriteBytes(target_, old);
            if (way == Way::InPlace) {
                ASSERT_EQ(::link(target_.c_str(), (dir / "other-name").c_str()), 0);
            }
            std::vector<u8> fresh;
            std::size_t step = 1;
            for (;; ++step) {
                SCOPED_TRACE("stopped before step " + std::to_string(step));
                const ChildOutcome outcome = RunInChild([&] {
                    if (stop.otherThread)
                        std::thread([] {
                            for (;;)
                                ::pause();
                        }).detach();
                    ArmFor(way);
                    FileFaults::Armed().killAtStep = step;
                    FileFaults::Armed().killSignal = signalNumber;
                    return files.SaveNative(target_).Succeeded() ? 0 : 1;
                });
                if (outcome.exited) {
                    ASSERT_EQ(outcome.code, 0) << "the save itself failed";
                    fresh = ReadBytes(target_);
                    break;
                }
                ASSERT_EQ(outcome.signal, signalNumber);
                if (signalNumber != SIGKILL) {
                    EXPECT_EQ(Leftovers(way), "") << "the signal tidies at once";
                }
                const std::vector<u8> now = ReadThroughFileLayer(target_);
                EXPECT_TRUE(now == old || now.size() > old.size()) << "old bytes or new ones";
                if (now != old) {
                    EXPECT_EQ(now, NativeBytes(InStoreOrder()));
                }
                EXPECT_FALSE(LeftSomething(way)) << "the next open leaves nothing";
                if (way == Way::InPlace) {
                    EXPECT_EQ(ReadBytes(dir / "other-name"), now) << "one file, two names";
                }
                WriteBytes(target_, old);
            }
            EXPECT_EQ(fresh, NativeBytes(InStoreOrder()));
            EXPECT_GE(step, 8u) << "a save of several writes takes more steps than that";
            std::cout << "[ stopped  ] " << NameOf(way) << ": " << kind << " at each of its "
                      << step - 1 << " steps" << std::endl;
            EXPECT_FALSE(LeftSomething(way));
            ::unlink((dir / "other-name").c_str());
        }
    }
}

// What the stopped saves of one way left, as counted after each stop and after the next open.
struct Tally {
    int finished = 0;   // the save ended before the stop came
    int leftBefore = 0; // something besides the target, before the next open
    int leftAfter = 0;  // ... and still after it
    int oldWhole = 0, newWhole = 0, torn = 0;
    std::string firstLeft; // what the first of them left
};

// kill -9, and SIGINT, SIGTERM and SIGHUP in turn, at random moments of a save.
// RATIOBOOKS_KILL_ROUNDS and RATIOBOOKS_KILL_RECORDS set the rounds per way and kind of stop
// and the size of the store (1000000 records make a 123 MB file).
TEST_F(InterruptionTest, StopsAtRandomMomentsLeaveTheOldOrTheNewFileWhole) {
    const int rounds = EnvironmentNumber("RATIOBOOKS_KILL_ROUNDS", 6);
    const auto records =
        static_cast<std::uint32_t>(EnvironmentNumber("RATIOBOOKS_KILL_RECORDS", 20000));
    Add(SomeRecords(records, 7));
    const std::vector<u8> fresh = NativeBytes(InStoreOrder());
    const std::vector<u8> old = NativeBytes(SomeRecords(records / 2, 3));
    constexpr int kStoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};
    std::mt19937 random(std::random_device{}());
    for (const Way way : {Way::Unnamed, Way::Named, Way::InPlace, Way::InPlaceBeside}) {
        SCOPED_TRACE(NameOf(way));
        ArmFor(way);
        WriteBytes(target_, old);
        if (way == Way::InPlace) {
            ASSERT_EQ(::link(target_.c_str(), (dir / "other-name").c_str()), 0);
        }
        // How long a whole save takes.
        const auto start = std::chrono::steady_clock::now();
        const ChildOutcome timed =
            RunInChild([&] { return files.SaveNative(target_).Succeeded() ? 0 : 1; }, 120);
        const auto saveTime = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(timed.ExitedWith(0));
        ASSERT_EQ(ReadBytes(target_), fresh);
        WriteBytes(target_, old);
        std::uniform_int_distribution<long> moment(
            0, std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count() * 6 / 5);

        for (const bool kill : {true, false}) {
            SCOPED_TRACE(kill ? "kill -9" : "a stopping signal");
            Tally t;
            for (int round = 0; round < rounds; ++round) {
                const int signalNumber = kill ? SIGKILL : kStoppingSignals[round % 3];
                const pid_t child =
                    StartChild([&] { return files.SaveNative(target_).Succeeded() ? 0 : 1; }, 120);
                std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
                ::kill(child, signalNumber);
                const ChildOutcome outcome = WaitForChild(child);
                EXPECT_TRUE(outcome.ExitedWith(0) || outcome.signal == signalNumber)
                    << "round " << round << ": code " << outcome.code << ", signal "
                    << outcome.signal;
                if (outcome.exited)
                    ++t.finished;
                if (const std::string left = Leftovers(way); !left.empty()) {
                    if (t.leftBefore++ == 0)
                        t.firstLeft = "round " + std::to_string(round) + ":" + left;
                }
                const std::vector<u8> now = ReadThroughFileLayer(target_);
                if (now == old)
                    ++t.oldWhole;
                else if (now == fresh)
                    ++t.newWhole;
                else
                    ++t.torn;
                if (LeftSomething(way))
                    ++t.leftAfter;
                EXPECT_FALSE(LeftSomething(way)) << "round " << round;
                WriteBytes(target_, old);
            }
            std::cout << "[ stopped  ] " << NameOf(way) << ", "
                      << (kill ? "kill -9" : "SIGINT/SIGTERM/SIGHUP") << ": " << rounds
                      << " rounds of a " << fresh.size() << "-byte save, " << t.finished
                      << " finished before the stop; the next open found " << t.oldWhole << " old, "
                      << t.newWhole << " new, " << t.torn << " torn; " << t.leftBefore
                      << " left something behind, " << t.leftAfter << " still after the next open"
                      << (t.firstLeft.empty() ? "" : " (the first, " + t.firstLeft + ")")
                      << std::endl;
            EXPECT_EQ(t.torn, 0);
            EXPECT_EQ(t.leftAfter, 0);
            // A stopping signal waits while a file is created and noted, and while a note
            // changes, so the handler always knows what to tidy, whatever the way. A kill leaves
            // an unnamed replacement's hidden name only in the moment between its link and its
            // rename (about one round in a hundred on a busy machine, so two are allowed); a
            // kill of the other ways leaves something in most rounds, for the next open to tidy.
            if (!kill) {
                EXPECT_EQ(t.leftBefore, 0) << t.firstLeft;
            } else if (way == Way::Unnamed) {
                EXPECT_LE(t.leftBefore, std::max(2, rounds / 10));
            }
        }
        ::unlink((dir / "other-name").c_str());
        FileFaults::DisarmAll();
    }
}

} // namespace
