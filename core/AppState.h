#pragma once
// What the application knows about its one document: the statistics counters, the three flags
// that decide which commands are enabled, and the view that shows the counters. The window
// program and the command-line tool each own one; the core never reaches for a global.

#include "CreditStats.h"

// Whatever shows the counters; the main window's report in the window program.
class IStatsView {
  public:
    virtual ~IStatsView() = default;
    virtual void UpdateValues() = 0;
};

class CAppState {
  public:
    // Document state.
    bool hasData = false;     // the store holds at least one record
    bool isSaved = false;     // the last Save or Save As wrote the data, and nothing came after
    bool hasFileName = false; // a native file name is known for Save

    CreditStats stats;

    // Zeroes the seven import counters and, when asked, the three file counters. No refresh.
    void ResetStats(bool alsoFileCounters);

    // Asks the attached view to show the counters again; does nothing while none is attached.
    void RefreshInfoView();

    void AttachView(IStatsView* view) { view_ = view; }
    IStatsView* AttachedView() const { return view_; }

  private:
    IStatsView* view_ = nullptr;
};
