#pragma once
// The stopping signals after which the file layer removes what an unfinished write left (or puts
// a rewritten file's old bytes back), and a hold on them while such a file is made and noted.

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

inline constexpr int kTidySignals[] = {SIGINT, SIGTERM, SIGHUP};

// The thread inside a hold, 0 when none is: a signal that another thread receives meanwhile is
// passed on to it.
inline std::atomic<pid_t> g_tidySignalsHolder{0};

// While it lives, the tidy signals wait. A call that creates a file takes a while, and a signal
// sent meanwhile is handled as the call returns, before the new file is noted for the handler to
// remove: held, it is handled once the file is noted (as the hold ends), and nothing is left.
// The hold is this thread's alone, so it says which thread holds, for the handler to pass the
// signal on to when another thread receives it.
class CTidySignalsHeld {
  public:
    CTidySignalsHeld() {
        sigset_t held;
        ::sigemptyset(&held);
        for (int signalNumber : kTidySignals)
            ::sigaddset(&held, signalNumber);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
        outerHolder_ = g_tidySignalsHolder.exchange(::gettid());
    }
    ~CTidySignalsHeld() {
        g_tidySignalsHolder.store(outerHolder_);
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    CTidySignalsHeld(const CTidySignalsHeld&) = delete;
    CTidySignalsHeld& operator=(const CTidySignalsHeld&) = delete;

  private:
    sigset_t previous_{};
    pid_t outerHolder_ = 0;
};
