#pragma once
// When the report of a window shows the counters, which change after every imported record.
// A change is only noted: the values are written once control is back in the event loop (the
// window queues that write when Note asks for it), and while a long command keeps control, at
// most once per interval at once, with a repaint that handles no input. Both windows follow it.

#include <chrono>
#include <optional>

class CReportRefresh {
  public:
    // Often enough to see the count go up, rarely enough to cost nothing.
    static constexpr std::chrono::milliseconds kInterval{100};

    struct Noted {
        bool queueWrite = false; // the first change since the last write: queue one
        bool writeNow = false;   // the interval has passed: write and repaint now
    };
    Noted Note() {
        Noted noted;
        noted.queueWrite = !pending_;
        pending_ = true;
        const auto now = std::chrono::steady_clock::now();
        if (!lastWrite_ || now - *lastWrite_ >= interval_) {
            lastWrite_ = now;
            noted.writeNow = true;
        }
        return noted;
    }

    // Whether a change waits to be written; the caller writes it, so it no longer waits.
    bool TakePending() {
        const bool pending = pending_;
        pending_ = false;
        return pending;
    }

    void SetInterval(std::chrono::milliseconds interval) { interval_ = interval; }

  private:
    bool pending_ = false;
    // The steady clock, not GetTickCount64: that one moves in steps of up to 16 ms, and under
    // Wine only when the Wine server gets to update it, so a busy machine could stop it for a
    // whole import. None before the first write, which is due at once.
    std::optional<std::chrono::steady_clock::time_point> lastWrite_;
    std::chrono::milliseconds interval_ = kInterval;
};
