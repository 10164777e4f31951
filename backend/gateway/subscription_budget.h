// SubscriptionBudget: what the realtime subscriptions on each table hold. Every change of a table
// is read for all its subscriptions, so a table has a budget over all callers; one caller (a
// signed-in user, an anonymous client address) holds at most a share of it, and anonymous callers
// together at most a part of it, so that the rest is always there for signed-in users. A full
// budget, or a full anonymous part, follows the rule of every shared budget (FairShare): a join
// gets room by taking the oldest channel of whoever holds the most there, and only a caller that
// would then hold the most is refused. A crowd of any size ends up holding about budget / crowd
// each, and a newcomer always gets in.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <set>
#include <utility>

#include "backend/gateway/fair_share.h"

namespace korvanta::gateway {

// The budget's settings; their defaults are the gateway's.
struct SubscriptionBudgetLimits {
    // What all subscriptions on one table hold together.
    int perTable = 20000;
    // What one caller's subscriptions hold on one table.
    int perCaller = 1250;
    // What the subscriptions of all anonymous callers hold together on one table (at most
    // perTable).
    int anonymous = 10000;
};

class SubscriptionBudget {
public:
    // What a channel's subscriptions hold, per table.
    using Load = QHash<QString, int>;
    // One channel's subscriptions, named by the budget's owner in the order they are taken: a
    // larger item is a newer one (the oldest goes first).
    using Item = quint64;
    struct Refusal {
        enum class Kind {
            TableFull,      // the table's budget, and the caller would hold the most of it
            AnonymousFull,  // the anonymous part, and the caller would hold the most of it
            CallerShare,    // the caller's share of the table
        } kind = Kind::TableFull;
        QString table;
    };
    // An item that gave its room to a join: why (the part that was full), for its channel's
    // client.
    struct Eviction {
        Item item = 0;
        Refusal reason;
    };
    struct Outcome {
        std::optional<Refusal> refused;
        // Already given back here: the owner only tells their channels.
        QList<Eviction> evicted;
    };

    explicit SubscriptionBudget(SubscriptionBudgetLimits limits) : limits_(limits) {}

    // Takes all of `load` for `item` in `caller`'s share, making room where a table or the
    // anonymous part is full; refused, it takes nothing and evicts nobody. An empty caller is
    // trusted server code: no share of its own, never anonymous. An empty load takes nothing
    // and is not kept.
    Outcome take(Item item, const QString& caller, bool anonymous, const Load& load);
    // Gives back what take() took for the item (not for an evicted one: that went back already).
    void giveBack(Item item);

    bool holds(Item item) const { return items_.contains(item); }
    int onTable(const QString& table) const;
    int anonymousOn(const QString& table) const;
    int heldBy(const QString& caller, const QString& table) const;
    // Nothing held by anyone (and no empty entries kept).
    bool empty() const { return tables_.isEmpty() && items_.isEmpty(); }

private:
    struct Entry {
        QString caller;
        bool anonymous = false;
        // Per table, in name order (so that the same joins make the same choices).
        QList<std::pair<QString, int>> load;
    };
    struct Table {
        FairShare<QString> all;
        FairShare<QString> anonymous;
        // Each caller's items on the table, oldest first.
        QHash<QString, std::set<Item>> items;
    };
    struct Planned {
        Item item = 0;
        Refusal reason;
    };

    qint64 anonymousBudget() const;
    // The caller's oldest item on the table that is not leaving yet.
    Item oldestOf(const Table& table, const QString& caller, const QList<Planned>& leaving) const;
    // Marks an item's load as leaving in every table it holds, or (leaving false) as kept after all.
    void mark(const Entry& entry, bool leaving);
    void remove(Item item, bool leaving);

    const SubscriptionBudgetLimits limits_;
    QHash<QString, Table> tables_;
    QHash<Item, Entry> items_;
};

}  // namespace korvanta::gateway
