// The window tests run the real window on the test's own thread: one message queue. A real box
// or dialog that nothing answers would wait for ever, so a watchdog ends the program when one
// test has taken a minute.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<Clock::rep> testStarted{0};

class Watchdog : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        testStarted = Clock::now().time_since_epoch().count();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { testStarted = 0; }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const Clock::rep started = testStarted;
            if (started != 0 && Clock::now() - Clock::time_point(Clock::duration(started)) >
                                    std::chrono::minutes(1)) {
                const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
                std::fprintf(stderr, "\n%s.%s hangs: a box or dialog nobody answers?\n",
                             test ? test->test_suite_name() : "?", test ? test->name() : "?");
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }).detach();
    return RUN_ALL_TESTS();
}
