#include "ReportRefresh.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

TEST(ReportRefresh, OneWriteIsQueuedForEveryRunOfChanges) {
    CReportRefresh refresh;
    EXPECT_FALSE(refresh.TakePending()); // nothing changed yet
    EXPECT_TRUE(refresh.Note().queueWrite);
    EXPECT_FALSE(refresh.Note().queueWrite); // the queued write takes this change too
    EXPECT_TRUE(refresh.TakePending());
    EXPECT_FALSE(refresh.TakePending());
    EXPECT_TRUE(refresh.Note().queueWrite); // written: the next change queues again
}

TEST(ReportRefresh, ALongCommandWritesAtOnceOncePerInterval) {
    EXPECT_EQ(CReportRefresh::kInterval, milliseconds(100));
    CReportRefresh refresh;
    refresh.SetInterval(hours(1));
    EXPECT_TRUE(refresh.Note().writeNow); // never written before
    EXPECT_FALSE(refresh.Note().writeNow);
    EXPECT_FALSE(refresh.Note().writeNow);
    refresh.SetInterval(milliseconds(0));
    EXPECT_TRUE(refresh.Note().writeNow);
    EXPECT_TRUE(refresh.Note().writeNow);
}

} // namespace
