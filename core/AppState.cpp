/*
 * Zeroes the report's counters and passes refresh requests to the attached view. Neither method
 * touches the flags hasData, isSaved and hasFileName.
 */
#include "AppState.h"

void CAppState::ResetStats(bool alsoFileCounters) {
    if (alsoFileCounters) {
        stats.clientCount = 0;
        stats.clientsWithSui = 0;
        stats.clientsWithTip = 0;
    }
    stats.importTotal = 0;
    stats.importRead = 0;
    stats.importWithSui = 0;
    stats.importWithTip = 0;
    stats.importEmpty = 0;
    stats.importNew = 0;
    stats.importUpdated = 0;
}

void CAppState::RefreshInfoView() {
    if (view_ != nullptr)
        view_->UpdateValues();
}
