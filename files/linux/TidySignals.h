#pragma once
// The stopping signals after which the file layer removes what an unfinished write left (or puts
// a rewritten file's old bytes back), and a hold on them while such a file is made and noted.

#include <csignal>
#include <pthread.h>

inline constexpr int kTidySignals[] = {SIGINT, SIGTERM, SIGHUP};

// While it lives, the tidy signals wait. A call that creates a file takes a while, and a signal
// sent meanwhile is handled as the call returns, before the new file is noted for the handler to
// remove: held, it is handled once the file is noted (as the hold ends), and nothing is left.
class CTidySignalsHeld {
  public:
    CTidySignalsHeld() {
        sigset_t held;
        ::sigemptyset(&held);
        for (int signalNumber : kTidySignals)
            ::sigaddset(&held, signalNumber);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~CTidySignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    CTidySignalsHeld(const CTidySignalsHeld&) = delete;
    CTidySignalsHeld& operator=(const CTidySignalsHeld&) = delete;

  private:
    sigset_t previous_{};
};
