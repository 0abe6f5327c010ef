#pragma once
// Progress of a long read on the terminal: "reading NAME: 12345 / 100000" on one line of
// standard error, rewritten in place a few times per second. Only made when standard error is
// a terminal; a script or a log file gets nothing of it.

#include "AppState.h"

#include <chrono>
#include <ostream>
#include <string>

class CTerminalProgress : public IStatsView {
  public:
    CTerminalProgress(const CAppState& app, std::ostream& out) : app_(app), out_(out) {}

    // The name shown for the file being read next.
    void SetLabel(std::string label) { label_ = std::move(label); }

    // A record loop starts or ends. The end shows the final count and ends the line.
    void Begin();
    void End();

    // Ends the progress line so that a message does not land in the middle of it.
    void BreakLine();

    // Called on every refresh of the counters, once per record during an import.
    void UpdateValues() override;

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kInterval = std::chrono::milliseconds(200);

    void Show();

    const CAppState& app_;
    std::ostream& out_;
    std::string label_;
    bool busy_ = false;
    bool lineOpen_ = false;
    Clock::time_point lastShown_{};
};
