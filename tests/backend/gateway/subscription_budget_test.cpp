// SubscriptionBudget: a table's realtime subscriptions over all callers, one caller's share of
// them and the anonymous callers' part; a full table or part makes room for a join by taking the
// oldest channel of whoever holds the most there, and every channel's count goes back exactly once.
#include <gtest/gtest.h>

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>

#include "backend/gateway/subscription_budget.h"

using korvanta::gateway::SubscriptionBudget;
using korvanta::gateway::SubscriptionBudgetLimits;
using Kind = SubscriptionBudget::Refusal::Kind;
using Item = SubscriptionBudget::Item;

namespace {

const QString kChat = QStringLiteral("chat");
const QString kPosts = QStringLiteral("posts");

QString anon(int i) { return QStringLiteral("client:127.0.%1.%2").arg(i / 250).arg(i % 250); }
QString user(int i) { return QStringLiteral("user:%1").arg(i); }

// A table of 100; one caller holds at most 30 of it, anonymous callers together at most 50.
constexpr SubscriptionBudgetLimits kLimits{100, 30, 50};

struct Step {
    const char* what;
    Item item;
    const char* caller;
    bool anonymous;
    int amount;  // on chat
    std::optional<Kind> refused;  // none: taken
    QList<Item> evicted;
    Kind evictedFor = Kind::TableFull;
};

// The steps run in order on one budget: each is taken or refused as it says, and takes room
// from exactly the items it names.
TEST(SubscriptionBudget, AFullTableOrAnonymousPartTakesFromWhoeverHoldsMost) {
    const QList<Step> steps = {
        {"a caller up to its share", 1, "a", true, 20, std::nullopt, {}},
        {"", 2, "a", true, 10, std::nullopt, {}},
        {"one more past it", 3, "a", true, 1, Kind::CallerShare, {}},
        {"another anonymous caller fills the anonymous part", 4, "b", true, 20, std::nullopt, {}},
        // Anonymous part 50 of 50: a newcomer gets the oldest channel of the address holding most.
        {"an anonymous newcomer", 5, "c", true, 2, std::nullopt, {1}, Kind::AnonymousFull},
        // a 10, b 20, c 2: the room item 1 left serves the next joins without taking more.
        {"the same newcomer again, in the room left", 6, "c", true, 16, std::nullopt, {}},
        {"a caller that would pass the largest holder of a full part", 7, "a", true, 11, Kind::AnonymousFull, {}},
        {"a caller that stays within the largest holder", 8, "a", true, 4, std::nullopt, {4}, Kind::AnonymousFull},
        // a 14, c 18: users fill the table, the anonymous part has room.
        {"a user", 9, "u", false, 30, std::nullopt, {}},
        {"another", 10, "v", false, 27, std::nullopt, {}},
        {"trusted code: no share of its own", 11, "", false, 11, std::nullopt, {}},
        // 30 + 27 + 11 + 14 + 18 = 100: the table is full.
        {"a signed-in newcomer", 12, "w", false, 2, std::nullopt, {9}, Kind::TableFull},
        {"a user below the largest, up to the budget", 13, "w", false, 28, std::nullopt, {}},
        {"trusted code that would hold the most of a full table", 14, "", false, 20, Kind::TableFull, {}},
        // The anonymous part has room, the table none: the largest holder there gives its oldest.
        {"an anonymous newcomer in a full table", 15, "d", true, 2, std::nullopt, {12}, Kind::TableFull},
        {"trusted code holding less than the largest", 16, "", false, 2, std::nullopt, {13}, Kind::TableFull},
    };
    SubscriptionBudget budget(kLimits);
    for (const Step& s : steps) {
        const auto outcome = budget.take(s.item, QString::fromLatin1(s.caller), s.anonymous, {{kChat, s.amount}});
        const std::optional<Kind> refused = outcome.refused ? std::optional<Kind>(outcome.refused->kind) : std::nullopt;
        EXPECT_EQ(refused, s.refused) << "item " << s.item << ": " << s.what;
        QList<Item> evicted;
        for (const auto& e : outcome.evicted) {
            evicted.append(e.item);
            EXPECT_EQ(e.reason.kind, s.evictedFor) << "item " << s.item << ": " << s.what;
            EXPECT_EQ(e.reason.table, kChat);
            EXPECT_FALSE(budget.holds(e.item)) << "item " << s.item << ": an evicted item is still counted";
        }
        EXPECT_EQ(evicted, s.evicted) << "item " << s.item << ": " << s.what;
        EXPECT_EQ(budget.holds(s.item), !s.refused) << "item " << s.item << ": " << s.what;
        EXPECT_LE(budget.onTable(kChat), kLimits.perTable) << "item " << s.item;
        EXPECT_LE(budget.anonymousOn(kChat), kLimits.anonymous) << "item " << s.item;
    }
    // v 27, trusted 13, a 14, c 18, d 2.
    EXPECT_EQ(budget.onTable(kChat), 74);
    EXPECT_EQ(budget.heldBy(QStringLiteral("w"), kChat), 0);
    EXPECT_EQ(budget.heldBy(QStringLiteral(""), kChat), 13);
    EXPECT_EQ(budget.anonymousOn(kChat), 14 + 18 + 2);
}

// A join on two tables is taken whole or not at all: refused on one, it takes no room it had
// found on the other, and the donor found there keeps its channel for the next join.
TEST(SubscriptionBudget, AJoinRefusedOnOneTableTakesNothingAnywhere) {
    SubscriptionBudget budget(kLimits);
    ASSERT_FALSE(budget.take(1, anon(1), true, {{kChat, 30}}).refused);
    ASSERT_FALSE(budget.take(2, anon(2), true, {{kChat, 20}, {kPosts, 26}}).refused);
    ASSERT_FALSE(budget.take(3, anon(3), true, {{kPosts, 24}}).refused);
    // chat: the anonymous part is full and anon(1) holds most, so it would give room; posts: the
    // part is full too, and the newcomer would hold more than anyone there.
    const auto refused = budget.take(4, anon(4), true, {{kChat, 2}, {kPosts, 27}});
    ASSERT_TRUE(refused.refused);
    EXPECT_EQ(refused.refused->kind, Kind::AnonymousFull);
    EXPECT_EQ(refused.refused->table, kPosts);
    EXPECT_TRUE(refused.evicted.isEmpty());
    EXPECT_TRUE(budget.holds(1) && budget.holds(2) && budget.holds(3));
    EXPECT_EQ(budget.onTable(kChat), 50);
    EXPECT_EQ(budget.onTable(kPosts), 50);
    EXPECT_EQ(budget.heldBy(anon(1), kChat), 30);
    // Nothing was left half marked: the same donors are found again, once each.
    const auto taken = budget.take(5, anon(4), true, {{kChat, 2}, {kPosts, 2}});
    ASSERT_FALSE(taken.refused);
    ASSERT_EQ(taken.evicted.size(), 2);
    // chat: anon(1)'s channel; posts: anon(2)'s, which gave its 20 on chat as well.
    EXPECT_EQ(taken.evicted[0].item, Item(1));
    EXPECT_EQ(taken.evicted[1].item, Item(2));
    EXPECT_EQ(taken.evicted[1].reason.table, kPosts);
    EXPECT_EQ(budget.onTable(kChat), 2);
    EXPECT_EQ(budget.onTable(kPosts), 24 + 2);
}

// Joins, give-backs and evictions at random against a plain model of what each live item holds:
// the counts always equal the sum of the live items, an evicted item is reported once and never
// counted again, and once every item has ended nothing is held.
TEST(SubscriptionBudget, EveryItemIsGivenBackOnceWhateverEndsIt) {
    constexpr SubscriptionBudgetLimits limits{400, 60, 200};
    SubscriptionBudget budget(limits);
    QRandomGenerator rng(20240611);
    const QStringList tables = {kChat, kPosts, QStringLiteral("poi")};
    struct Live {
        QString caller;
        bool anonymous = false;
        QList<int> load;  // per table above
    };
    // The model: what the live items hold, per table, anonymous per table, per caller and table.
    std::map<Item, Live> live;
    QList<int> all(tables.size()), anonymous(tables.size());
    std::map<QString, QList<int>> perCaller;
    const auto count = [&](const Live& l, int sign) {
        QList<int>& mine = perCaller[l.caller];
        mine.resize(tables.size());
        for (qsizetype t = 0; t < tables.size(); ++t) {
            all[t] += sign * l.load[t];
            anonymous[t] += l.anonymous ? sign * l.load[t] : 0;
            mine[t] += sign * l.load[t];
        }
    };
    const auto check = [&](Item at) {
        for (qsizetype t = 0; t < tables.size(); ++t) {
            ASSERT_EQ(budget.onTable(tables[t]), all[t]) << "after item " << at << " on " << qPrintable(tables[t]);
            ASSERT_EQ(budget.anonymousOn(tables[t]), anonymous[t]) << "after item " << at << " on " << qPrintable(tables[t]);
            ASSERT_LE(all[t], limits.perTable);
            ASSERT_LE(anonymous[t], limits.anonymous);
            for (const auto& [caller, mine] : perCaller) {
                ASSERT_EQ(budget.heldBy(caller, tables[t]), mine[t]) << "after item " << at;
                if (!caller.isEmpty()) {
                    ASSERT_LE(mine[t], limits.perCaller);
                }
            }
        }
    };
    QSet<Item> ended;
    int evictions = 0, refusals = 0;
    for (Item next = 1; next <= 3000; ++next) {
        if (!live.empty() && rng.bounded(3) == 0) {
            // A channel ends: left, joined again, its socket closed or cut.
            auto it = live.begin();
            std::advance(it, rng.bounded(int(live.size())));
            budget.giveBack(it->first);
            count(it->second, -1);
            ended.insert(it->first);
            live.erase(it);
        }
        const int who = int(rng.bounded(40));
        Live l;
        l.anonymous = who < 25;
        l.caller = who == 39 ? QString() : l.anonymous ? anon(who) : user(who);
        l.anonymous = l.anonymous && !l.caller.isEmpty();
        l.load.resize(tables.size());
        SubscriptionBudget::Load load;
        for (int n = 1 + int(rng.bounded(2)); n > 0; --n) {
            const int t = int(rng.bounded(int(tables.size())));
            const int amount = 1 + int(rng.bounded(rng.bounded(4) == 0 ? 40 : 4));
            l.load[t] += amount;
            load[tables[t]] += amount;
        }
        const auto outcome = budget.take(next, l.caller, l.anonymous, load);
        for (const auto& e : outcome.evicted) {
            ASSERT_EQ(live.count(e.item), 1u) << "item " << e.item << " evicted twice or never taken";
            ASSERT_NE(live.at(e.item).caller, l.caller) << "a join took room from its own caller";
            ASSERT_FALSE(budget.holds(e.item));
            count(live.at(e.item), -1);
            live.erase(e.item);
            ended.insert(e.item);
            ++evictions;
        }
        if (outcome.refused) {
            ASSERT_TRUE(outcome.evicted.isEmpty());
            ASSERT_FALSE(budget.holds(next));
            ++refusals;
        } else {
            ASSERT_TRUE(budget.holds(next));
            count(l, 1);
            live.emplace(next, l);
        }
        check(next);
    }
    EXPECT_GT(evictions, 100) << "the budget was never full enough to test evictions";
    EXPECT_GT(refusals, 100);
    for (const auto& [item, l] : live) {
        ASSERT_TRUE(budget.holds(item));
        budget.giveBack(item);
    }
    EXPECT_TRUE(budget.empty());
    for (const Item item : std::as_const(ended)) EXPECT_FALSE(budget.holds(item));
}

// Crowds of any size (anonymous addresses, and signed-in users with anonymous addresses) join
// as the reported attacks did, each taking all it can in channels of 100 `eq` subscriptions and
// then of one, round after round: the anonymous callers hold no more
// than their part, each about the same, and an anonymous and a signed-in newcomer still get in.
TEST(SubscriptionBudget, NoCrowdLocksANewcomerOut) {
    const SubscriptionBudgetLimits limits;  // the gateway's
    struct Crowd {
        int users;
        int addresses;
        QList<int> channels;  // the loads each member joins, each until refused
    };
    const QList<int> attack = {200, 2};
    for (const Crowd& crowd : {Crowd{0, 7, attack}, Crowd{0, 186, attack}, Crowd{0, 372, attack}, Crowd{0, 1000, attack},
                               Crowd{16, 176, attack}, Crowd{32, 352, attack}, Crowd{200, 0, attack}, Crowd{0, 186, {2}}}) {
        SCOPED_TRACE(testing::Message() << crowd.users << " users and " << crowd.addresses << " addresses joining "
                                        << crowd.channels.size() << " kinds of channel");
        SubscriptionBudget budget(limits);
        Item next = 0;
        QList<QPair<QString, bool>> members;
        for (int i = 0; i < crowd.users; ++i) members.append({user(i), false});
        for (int i = 0; i < crowd.addresses; ++i) members.append({anon(i), true});
        // Members holding as much as others keep swapping places, so the rounds are counted.
        for (int round = 0; round < 2; ++round) {
            for (const auto& [caller, anonymous] : std::as_const(members)) {
                for (const int load : crowd.channels) {
                    while (!budget.take(++next, caller, anonymous, {{kChat, load}}).refused) {
                    }
                }
            }
        }
        EXPECT_LE(budget.onTable(kChat), limits.perTable);
        EXPECT_LE(budget.anonymousOn(kChat), limits.anonymous);
        // Every address holds an even share of what the addresses hold, give or take a channel
        // (a channel is given up whole).
        int most = 0, least = limits.perCaller, held = 0;
        for (int i = 0; i < crowd.addresses; ++i) {
            const int mine = budget.heldBy(anon(i), kChat);
            most = qMax(most, mine);
            least = qMin(least, mine);
            held += mine;
        }
        if (crowd.addresses > 0) {
            const int largestChannel = *std::max_element(crowd.channels.cbegin(), crowd.channels.cend());
            EXPECT_LE(most, held / crowd.addresses + largestChannel);
            EXPECT_GE(least, held / crowd.addresses - largestChannel);
        }
        // The crowd wanted far more than there is: whatever part it could fill is full.
        if (crowd.users > 0) {
            EXPECT_GT(budget.onTable(kChat) + 2, limits.perTable);
        }
        if (crowd.addresses * limits.perCaller > limits.anonymous) {
            EXPECT_GT(budget.anonymousOn(kChat) + 2, limits.anonymous);
        }
        const bool tableFull = budget.onTable(kChat) + 2 > limits.perTable;
        const auto signedInNewcomer = budget.take(++next, QStringLiteral("user:newcomer"), false, {{kChat, 2}});
        EXPECT_FALSE(signedInNewcomer.refused) << "a signed-in newcomer was refused";
        EXPECT_EQ(signedInNewcomer.evicted.isEmpty(), !tableFull);
        const bool anonymousFull = budget.anonymousOn(kChat) + 2 > limits.anonymous ||
                                   budget.onTable(kChat) + 2 > limits.perTable;
        const auto anonymousNewcomer = budget.take(++next, QStringLiteral("client:192.0.2.1"), true, {{kChat, 2}});
        EXPECT_FALSE(anonymousNewcomer.refused) << "an anonymous newcomer was refused";
        EXPECT_EQ(anonymousNewcomer.evicted.isEmpty(), !anonymousFull);
    }
}

}  // namespace
