// SubscriptionBudget: what the realtime subscriptions on each table may hold. Every change of a
// table is read for all its subscriptions, so a table has a budget over all callers; one caller (a
// signed-in user, an anonymous client address) holds at most a share of it, and the last part of
// it goes only to callers that hold few there, so that a crowd filling the rest still leaves a
// newcomer room for its few subscriptions.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace korvanta::gateway {

struct SubscriptionBudgetLimits {
    // What all subscriptions on one table hold together.
    int perTable = 20000;
    // What one caller's subscriptions hold on one table.
    int perCaller = 1250;
    // The last `reserve` of a table's budget goes only to callers holding at most `few` there
    // (with the join that asks).
    int reserve = 2500;
    int few = 16;
};

class SubscriptionBudget {
public:
    // What a channel's subscriptions hold, per table.
    using Load = QHash<QString, int>;
    struct Refusal {
        enum class Kind { TableFull, CallerShare } kind = Kind::TableFull;
        QString table;
    };

    explicit SubscriptionBudget(SubscriptionBudgetLimits limits) : limits_(limits) {}

    // Takes all of `load` for `caller`, or nothing and why. An empty caller is trusted server
    // code: bound by the tables' budgets only.
    std::optional<Refusal> take(const QString& caller, const Load& load);
    // Gives back what take() took for the same caller and load.
    void giveBack(const QString& caller, const Load& load);

    int onTable(const QString& table) const { return tables_.value(table); }
    int heldBy(const QString& caller, const QString& table) const;
    // Nothing held by anyone (and no empty entries kept).
    bool empty() const { return tables_.isEmpty() && callers_.isEmpty(); }

private:
    std::optional<Refusal> refusal(const QString& caller, const QString& table, int amount) const;

    const SubscriptionBudgetLimits limits_;
    QHash<QString, int> tables_;
    // Per caller, per table.
    QHash<QString, QHash<QString, int>> callers_;
};

}  // namespace korvanta::gateway
