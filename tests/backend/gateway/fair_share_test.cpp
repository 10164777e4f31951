// FairShare: the rule of every budget all clients share: when it is full, a newcomer gets room
// taken from whoever holds the most, and whoever would hold the most is the one refused.
#include <gtest/gtest.h>

#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include "backend/gateway/fair_share.h"

using korvanta::gateway::FairShare;

namespace {

QString holder(int i) { return QStringLiteral("h%1").arg(i); }

// One asker of a table: whether it is admitted, and who gives the room (none: nobody).
struct Case {
    const char* name;
    QString asker;
    qint64 amount;
    bool admitted;
    QString donor;
};

TEST(FairShare, AFullBudgetTakesFromTheLargestHolderAndRefusesOnlyWhoWouldHoldMost) {
    FairShare<QString> share(10);
    share.take(holder(1), 6);
    share.take(holder(2), 3);
    std::optional<QString> donor;
    // Room left: no one gives anything.
    EXPECT_TRUE(share.admit(holder(3), 1, &donor));
    EXPECT_FALSE(donor);
    share.take(holder(3), 1);
    ASSERT_EQ(share.total(), 10);
    const QList<Case> cases = {
        {"a newcomer", holder(9), 1, true, holder(1)},
        {"a small holder", holder(3), 1, true, holder(1)},
        {"a holder that would pass the largest", holder(2), 4, false, {}},
        {"the largest holder itself", holder(1), 1, false, {}},
        {"a newcomer asking as much as the largest holds: a swap", holder(9), 6, true, holder(1)},
        {"a newcomer asking more than the largest holds", holder(9), 7, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(share.admit(c.asker, c.amount, &donor), c.admitted) << c.name;
        EXPECT_EQ(donor.value_or(QString()), c.donor) << c.name;
    }
}

TEST(FairShare, LeavingAmountsAreNotTakenTwiceAndGoWhenReleased) {
    FairShare<QString> share(4);
    share.take(holder(1), 3);
    share.take(holder(2), 1);
    std::optional<QString> donor;
    ASSERT_TRUE(share.admit(holder(3), 1, &donor));
    ASSERT_EQ(donor, holder(1));
    // The donor's item is on its way out: the newcomer is seated on credit meanwhile.
    share.leave(holder(1), 1);
    share.take(holder(3), 1);
    EXPECT_EQ(share.total(), 5);
    EXPECT_EQ(share.of(holder(1)), 2);
    EXPECT_EQ(share.leavingOf(holder(1)), 1);
    // The next newcomer finds the room already promised and takes from the largest again.
    ASSERT_TRUE(share.admit(holder(4), 1, &donor));
    EXPECT_EQ(donor, holder(1));
    share.release(holder(1), 1, /*fromLeaving=*/true);
    EXPECT_EQ(share.total(), 4);
    EXPECT_EQ(share.leavingOf(holder(1)), 0);
    // Everything given back: nothing kept, no holder left behind.
    share.release(holder(1), 2);
    share.release(holder(2), 1);
    share.release(holder(3), 1);
    EXPECT_EQ(share.total(), 0);
    EXPECT_EQ(share.holders(), 0);
    EXPECT_FALSE(share.largest());
}

// Where some of what a holder holds cannot be taken (work under way, which ends by itself), room
// comes from the largest holder that has something to give, still never from one holding less
// than the newcomer would; a plan that does not work out is taken back with stay().
TEST(FairShare, OnlyHoldersWithSomethingToGiveAreAskedAndAPlanCanBeTakenBack) {
    FairShare<QString> share(10);
    share.take(holder(1), 5);  // nothing it holds can be taken
    share.take(holder(2), 3);
    share.take(holder(3), 2);
    const auto canGive = [](const QString& h) { return h != holder(1); };
    const QList<Case> cases = {
        {"the largest cannot give: the next largest does", holder(9), 1, true, holder(2)},
        {"as much as the next largest holds: a swap", holder(9), 3, true, holder(2)},
        {"more than any giver holds: refused, though the largest holds enough", holder(9), 4, false, {}},
        {"a giver asking: only a larger giver may give", holder(3), 1, true, holder(2)},
        {"the largest giver asking", holder(2), 1, false, {}},
    };
    for (const Case& c : cases) {
        std::optional<QString> donor;
        EXPECT_EQ(share.admit(c.asker, c.amount, &donor, canGive), c.admitted) << c.name;
        EXPECT_EQ(donor.value_or(QString()), c.donor) << c.name;
    }
    // Room planned from holder 2, then not needed: it holds all it held, and is asked first again.
    share.leave(holder(2), 2);
    EXPECT_EQ(share.of(holder(2)), 1);
    share.stay(holder(2), 2);
    EXPECT_EQ(share.of(holder(2)), 3);
    EXPECT_EQ(share.leavingOf(holder(2)), 0);
    EXPECT_EQ(share.freeAfterLeaving(), 0);
    std::optional<QString> donor;
    EXPECT_TRUE(share.admit(holder(9), 1, &donor, canGive));
    EXPECT_EQ(donor, holder(2));
}

// Among holders holding as much, the owner's own measure picks the donor (the one that used
// most); one holding less is never picked however much it used, and the measure never changes
// who gets in.
TEST(FairShare, TheOwnersMeasurePicksTheDonorAmongEqualHolders) {
    FairShare<QString> share(7);
    const QHash<QString, int> used = {{holder(1), 10}, {holder(2), 30}, {holder(3), 20}, {holder(4), 99}};
    for (int i = 1; i <= 3; ++i) share.take(holder(i), 2);
    share.take(holder(4), 1);
    const auto usedMost = [&used](const QString& a, const QString& b) { return used.value(a) > used.value(b); };
    EXPECT_EQ(share.largest(usedMost), holder(2));
    struct Case {
        const char* name;
        QString asker;
        bool admitted;
        QString donor;
    };
    const QList<Case> cases = {
        {"a newcomer", holder(9), true, holder(2)},
        {"the one holding least, though it used most", holder(4), true, holder(2)},
        {"one of the equals, asking one more", holder(1), false, {}},
        {"the equal that used most, asking one more", holder(2), false, {}},
    };
    for (const Case& c : cases) {
        std::optional<QString> donor;
        EXPECT_EQ(share.admit(c.asker, 1, &donor, FairShare<QString>::Anyone{}, usedMost), c.admitted) << c.name;
        EXPECT_EQ(donor.value_or(QString()), c.donor) << c.name;
        std::optional<QString> anyDonor;
        EXPECT_EQ(share.admit(c.asker, 1, &anyDonor), c.admitted) << c.name << ": the measure changed who gets in";
    }
}

// Room planned and then not needed after all (the newcomer was refused elsewhere): what was
// marked leaving is kept again, and the holder is the one to take from as before.
TEST(FairShare, AnAmountThatStaysAfterAllCountsAsKeptAgain) {
    FairShare<QString> share(6);
    share.take(holder(1), 4);
    share.take(holder(2), 2);
    std::optional<QString> donor;
    ASSERT_TRUE(share.admit(holder(3), 2, &donor));
    ASSERT_EQ(donor, holder(1));
    share.leave(holder(1), 3);
    EXPECT_EQ(share.largest(), holder(2));
    EXPECT_EQ(share.freeAfterLeaving(), 3);
    share.stay(holder(1), 3);
    EXPECT_EQ(share.of(holder(1)), 4);
    EXPECT_EQ(share.leavingOf(holder(1)), 0);
    EXPECT_EQ(share.freeAfterLeaving(), 0);
    EXPECT_EQ(share.largest(), holder(1));
    ASSERT_TRUE(share.admit(holder(3), 2, &donor));
    EXPECT_EQ(donor, holder(1));
    EXPECT_EQ(share.total(), 6);
}

// A crowd arriving one at a time into a full budget, each taking from the largest as the rule
// says, ends with every member within one of budget / crowd, and a newcomer still gets in.
TEST(FairShare, ACrowdConvergesToEvenSharesAndLeavesRoomForANewcomer) {
    constexpr int kBudget = 1000;
    for (const int crowd : {7, 100, 999, 1000, 3000}) {
        FairShare<QString> share(kBudget);
        auto* rng = QRandomGenerator::global();
        int refused = 0;
        for (int round = 0; round < 8 * kBudget; ++round) {
            const QString asker = holder(int(rng->bounded(crowd)));
            std::optional<QString> donor;
            if (!share.admit(asker, 1, &donor)) {
                ++refused;
                continue;
            }
            if (donor) share.release(*donor, 1);
            share.take(asker, 1);
        }
        EXPECT_EQ(share.total(), kBudget) << crowd;
        const qint64 most = share.of(*share.largest());
        EXPECT_LE(most, qMax<qint64>(1, (kBudget + crowd - 1) / crowd) + 1) << crowd;
        std::optional<QString> donor;
        EXPECT_TRUE(share.admit(QStringLiteral("newcomer"), 1, &donor)) << crowd;
        EXPECT_TRUE(donor.has_value()) << crowd;
        EXPECT_GT(refused, 0) << crowd;
    }
}

}  // namespace
