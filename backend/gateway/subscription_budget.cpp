#include "backend/gateway/subscription_budget.h"

namespace korvanta::gateway {

namespace {

void add(QHash<QString, int>& counts, const QString& key, int by) {
    auto it = counts.find(key);
    if (it == counts.end()) {
        // Giving back what is not held: something was given back twice.
        Q_ASSERT(by > 0);
        if (by > 0) counts.insert(key, by);
        return;
    }
    *it += by;
    Q_ASSERT(*it >= 0);
    if (*it <= 0) counts.erase(it);
}

}  // namespace

int SubscriptionBudget::heldBy(const QString& caller, const QString& table) const {
    const auto it = callers_.constFind(caller);
    return it == callers_.cend() ? 0 : it->value(table);
}

std::optional<SubscriptionBudget::Refusal> SubscriptionBudget::refusal(const QString& caller, const QString& table,
                                                                       int amount) const {
    const qint64 total = qint64(onTable(table)) + amount;
    if (total > limits_.perTable) return Refusal{Refusal::Kind::TableFull, table};
    if (caller.isEmpty()) return std::nullopt;
    const qint64 mine = qint64(heldBy(caller, table)) + amount;
    if (mine > limits_.perCaller) return Refusal{Refusal::Kind::CallerShare, table};
    // The last part of the budget: only for a caller that holds few, so that the callers that
    // filled the rest cannot take it too.
    if (total > qint64(limits_.perTable) - limits_.reserve && mine > limits_.few) {
        return Refusal{Refusal::Kind::TableFull, table};
    }
    return std::nullopt;
}

std::optional<SubscriptionBudget::Refusal> SubscriptionBudget::take(const QString& caller, const Load& load) {
    for (auto it = load.cbegin(); it != load.cend(); ++it) {
        if (it.value() <= 0) continue;
        if (auto refused = refusal(caller, it.key(), it.value())) return refused;
    }
    for (auto it = load.cbegin(); it != load.cend(); ++it) {
        if (it.value() <= 0) continue;
        add(tables_, it.key(), it.value());
        if (!caller.isEmpty()) add(callers_[caller], it.key(), it.value());
    }
    return std::nullopt;
}

void SubscriptionBudget::giveBack(const QString& caller, const Load& load) {
    auto mine = caller.isEmpty() ? callers_.end() : callers_.find(caller);
    Q_ASSERT(caller.isEmpty() || mine != callers_.end());
    for (auto it = load.cbegin(); it != load.cend(); ++it) {
        if (it.value() <= 0) continue;
        add(tables_, it.key(), -it.value());
        if (mine != callers_.end()) add(*mine, it.key(), -it.value());
    }
    if (mine != callers_.end() && mine->isEmpty()) callers_.erase(mine);
}

}  // namespace korvanta::gateway
