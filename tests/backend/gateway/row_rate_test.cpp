// RowRate: the rows a signed-in user may write in a minute, refilled as the minute goes on.
#include <gtest/gtest.h>

#include "backend/gateway/row_rate.h"

using korvanta::gateway::RowRate;

namespace {

TEST(RowRate, BoundsEachUsersRowsAndRefills) {
    qint64 now = 0;
    RowRate rate(600, [&now] { return now; });  // ten rows a second
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    EXPECT_EQ(rate.take(a, 590), 0);
    EXPECT_EQ(rate.take(a, 10), 0);
    // A bulk write counts every row: 30 more are three seconds away.
    EXPECT_EQ(rate.take(a, 30), 3);
    EXPECT_EQ(rate.take(a, 1), 1);
    // Another user is unaffected.
    EXPECT_EQ(rate.take(b, 600), 0);
    // Refused rows took nothing; three seconds on, the 30 go through.
    now += 3000;
    EXPECT_EQ(rate.take(a, 30), 0);
    EXPECT_EQ(rate.take(a, 1), 1);
    // A write that wrote nothing gives its rows back.
    rate.giveBack(a, 30);
    EXPECT_EQ(rate.take(a, 30), 0);
    // A minute on the bucket is full again, and no fuller.
    now += 120000;
    EXPECT_EQ(rate.take(a, 600), 0);
    EXPECT_EQ(rate.take(a, 1), 1);
}

// A write larger than a minute's rows goes through only on a full bucket, and then leaves the
// user waiting as long as those rows take.
TEST(RowRate, AWriteLargerThanAMinuteNeedsAFullBucket) {
    qint64 now = 0;
    RowRate rate(60, [&now] { return now; });  // a row a second
    const QString a = QStringLiteral("a");
    EXPECT_EQ(rate.take(a, 1), 0);
    EXPECT_EQ(rate.take(a, 100), 1) << "the wait is for a full bucket";
    now += 1000;
    EXPECT_EQ(rate.take(a, 100), 0);
    EXPECT_EQ(rate.take(a, 1), 41);
    now += 100000;
    EXPECT_EQ(rate.take(a, 1), 0);
}

// Users whose bucket is full again are forgotten, so many users that wrote once cost nothing.
TEST(RowRate, ForgetsUsersFullAgain) {
    qint64 now = 0;
    RowRate rate(600, [&now] { return now; });
    for (int i = 0; i < 5000; ++i) EXPECT_EQ(rate.take(QStringLiteral("user%1").arg(i), 1), 0);
    now += 61000;
    EXPECT_EQ(rate.take(QStringLiteral("late"), 1), 0);
    EXPECT_EQ(rate.remembered(), 1);
}

}  // namespace
