// SubscriptionBudget: a table's realtime subscriptions over all callers, one caller's share of
// them, and the reserve that only callers holding few may join into.
#include <gtest/gtest.h>

#include <optional>

#include "backend/gateway/subscription_budget.h"

using korvanta::gateway::SubscriptionBudget;
using korvanta::gateway::SubscriptionBudgetLimits;
using Kind = SubscriptionBudget::Refusal::Kind;

namespace {

// A table of 100 whose last 20 go to callers holding at most 4; one caller holds at most 30.
constexpr SubscriptionBudgetLimits kLimits{100, 30, 20, 4};

struct Step {
    const char* what;
    const char* caller;
    const char* table;
    int amount;
    std::optional<Kind> refused;  // none: taken
};

std::optional<Kind> take(SubscriptionBudget& budget, const char* caller, const char* table, int amount) {
    const auto refusal = budget.take(QString::fromLatin1(caller), {{QString::fromLatin1(table), amount}});
    if (!refusal) return std::nullopt;
    EXPECT_EQ(refusal->table, QString::fromLatin1(table));
    return refusal->kind;
}

// The steps run in order on one budget: each is taken or refused as it says.
TEST(SubscriptionBudget, SharesAndTheReserveKeepRoomForNewcomers) {
    const QList<Step> steps = {
        {"a caller up to its share", "a", "chat", 30, std::nullopt},
        {"one more past it", "a", "chat", 1, Kind::CallerShare},
        {"its share of another table is its own", "a", "posts", 30, std::nullopt},
        {"others up to theirs", "b", "chat", 30, std::nullopt},
        {"a third caller below its share", "c", "chat", 20, std::nullopt},
        // 80 taken: the rest is the reserve.
        {"a caller holding much, into the reserve", "c", "chat", 1, Kind::TableFull},
        {"a newcomer asking for more than few", "d", "chat", 5, Kind::TableFull},
        {"a newcomer with a few", "d", "chat", 2, std::nullopt},
        {"", "d", "chat", 2, std::nullopt},
        {"the same caller past few", "d", "chat", 1, Kind::TableFull},
        {"another newcomer", "e", "chat", 4, std::nullopt},
        {"trusted code, bound by the table only", "", "chat", 9, std::nullopt},
        // 97 taken: past the table's budget nobody joins, however few they hold.
        {"a newcomer past the whole budget", "f", "chat", 4, Kind::TableFull},
        {"the same newcomer up to the whole budget", "f", "chat", 3, std::nullopt},
        {"trusted code past the whole budget", "", "chat", 1, Kind::TableFull},
    };
    SubscriptionBudget budget(kLimits);
    for (const Step& s : steps) {
        EXPECT_EQ(take(budget, s.caller, s.table, s.amount), s.refused)
            << s.caller << " " << s.amount << " on " << s.table << ": " << s.what;
    }
    EXPECT_EQ(budget.onTable(QStringLiteral("chat")), 100);
    EXPECT_EQ(budget.heldBy(QStringLiteral("a"), QStringLiteral("chat")), 30);
    EXPECT_EQ(budget.heldBy(QStringLiteral("d"), QStringLiteral("chat")), 4);
    EXPECT_EQ(budget.onTable(QStringLiteral("posts")), 30);
}

// A join on several tables is taken whole or not at all, and what is given back returns the
// counts exactly: the same joins fit again, and nothing more does.
TEST(SubscriptionBudget, GivesBackExactlyWhatItTook) {
    SubscriptionBudget budget(kLimits);
    const SubscriptionBudget::Load both{{QStringLiteral("chat"), 20}, {QStringLiteral("posts"), 20}};
    const SubscriptionBudget::Load tooMuch{{QStringLiteral("chat"), 5}, {QStringLiteral("posts"), 11}};
    ASSERT_FALSE(budget.take(QStringLiteral("a"), both));
    const auto refused = budget.take(QStringLiteral("a"), tooMuch);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, Kind::CallerShare);
    EXPECT_EQ(refused->table, QStringLiteral("posts"));
    EXPECT_EQ(budget.heldBy(QStringLiteral("a"), QStringLiteral("chat")), 20) << "a refused join took part of its load";
    EXPECT_EQ(budget.onTable(QStringLiteral("chat")), 20);

    for (int round = 0; round < 3; ++round) {
        ASSERT_FALSE(budget.take(QStringLiteral("b"), both)) << "round " << round;
        ASSERT_FALSE(budget.take(QStringLiteral(""), both)) << "round " << round;
        budget.giveBack(QStringLiteral("b"), both);
        budget.giveBack(QStringLiteral(""), both);
    }
    EXPECT_EQ(budget.onTable(QStringLiteral("chat")), 20);
    EXPECT_EQ(budget.heldBy(QStringLiteral("b"), QStringLiteral("chat")), 0);
    // The share is a's again in full, and not a bit more.
    budget.giveBack(QStringLiteral("a"), both);
    EXPECT_TRUE(budget.empty());
    EXPECT_FALSE(budget.take(QStringLiteral("a"), {{QStringLiteral("chat"), 30}}));
    EXPECT_TRUE(budget.take(QStringLiteral("a"), {{QStringLiteral("chat"), 1}}));
}

}  // namespace
