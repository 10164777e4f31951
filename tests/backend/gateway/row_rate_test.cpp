// RowRate: the rows a signed-in user may write in a minute, refilled as the minute goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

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

// A write larger than a minute's rows never fits, not even a full bucket: it is refused for good
// and takes nothing, while a write of a whole minute's rows still goes through.
TEST(RowRate, AWriteLargerThanAMinuteIsNeverTaken) {
    qint64 now = 0;
    RowRate rate(60, [&now] { return now; });  // a row a second
    const QString a = QStringLiteral("a");
    EXPECT_EQ(rate.perMinute(), 60);
    struct Case {
        const char* name;
        qint64 rows;
    };
    for (const Case& c : {Case{"one row more than a minute's", 61}, Case{"many minutes' rows", 5000},
                          Case{"more rows than an int holds", qint64(1) << 40}}) {
        EXPECT_EQ(rate.take(a, c.rows), RowRate::kNever) << c.name;
    }
    EXPECT_EQ(rate.take(a, 60), 0) << "the refused writes took rows";
    EXPECT_EQ(rate.take(a, 1), 1);
    // Waiting does not make room for them either.
    now += 3600000;
    EXPECT_EQ(rate.take(a, 61), RowRate::kNever);
    EXPECT_EQ(rate.take(a, 60), 0);
}

// Writes of one user on several threads at once take exactly the bucket's rows, and rows given
// back from as many threads make it whole again, each once.
TEST(RowRate, ThreadsTakeAndGiveBackExactly) {
    RowRate rate(600, [] { return qint64(0); });  // no refill while the threads run
    const QString a = QStringLiteral("a");
    constexpr int kThreads = 8, kTries = 200;
    std::atomic<int> taken{0};
    auto inParallel = [](const std::function<void()>& work) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(work);
        for (std::thread& t : threads) t.join();
    };
    inParallel([&] {
        for (int i = 0; i < kTries; ++i) {
            if (rate.take(a, 1) == 0) ++taken;
        }
    });
    EXPECT_EQ(taken.load(), 600);
    std::atomic<int> toGive{taken.load()};
    inParallel([&] {
        while (toGive.fetch_sub(1) > 0) rate.giveBack(a, 1);
    });
    EXPECT_EQ(rate.take(a, 600), 0) << "rows given back were lost";
    EXPECT_GT(rate.take(a, 1), 0) << "rows were given back twice";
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
