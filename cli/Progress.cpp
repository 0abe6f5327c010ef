/*
 * Keeps one counter line up to date between Begin and End: updates outside that span do nothing,
 * and End shows the last count before it closes the line.
 */
#include "Progress.h"

void CTerminalProgress::Begin() {
    busy_ = true;
    lastShown_ = Clock::time_point{};
}

void CTerminalProgress::End() {
    if (!busy_)
        return;
    Show();
    BreakLine();
    busy_ = false;
}

void CTerminalProgress::BreakLine() {
    if (!lineOpen_)
        return;
    out_ << '\n' << std::flush;
    lineOpen_ = false;
}

void CTerminalProgress::UpdateValues() {
    if (!busy_)
        return;
    const auto now = Clock::now();
    // Without an open line, as after BreakLine, the count is shown at once.
    if (lineOpen_ && now - lastShown_ < kInterval)
        return;
    lastShown_ = now;
    Show();
}

void CTerminalProgress::Show() {
    const CreditStats& stats = app_.stats;
    out_ << "\rreading " << label_ << ": " << stats.importRead << " / " << stats.importTotal
         << std::flush;
    lineOpen_ = true;
}
