#include "backend/gateway/subscription_budget.h"

#include <algorithm>

namespace korvanta::gateway {

qint64 SubscriptionBudget::anonymousBudget() const { return qMin(limits_.anonymous, limits_.perTable); }

int SubscriptionBudget::onTable(const QString& table) const {
    const auto it = tables_.constFind(table);
    return it == tables_.cend() ? 0 : int(it->all.total());
}

int SubscriptionBudget::anonymousOn(const QString& table) const {
    const auto it = tables_.constFind(table);
    return it == tables_.cend() ? 0 : int(it->anonymous.total());
}

int SubscriptionBudget::heldBy(const QString& caller, const QString& table) const {
    const auto it = tables_.constFind(table);
    return it == tables_.cend() ? 0 : int(it->all.of(caller) + it->all.leavingOf(caller));
}

SubscriptionBudget::Item SubscriptionBudget::oldestOf(const Table& table, const QString& caller,
                                                      const QList<Planned>& leaving) const {
    const auto mine = table.items.constFind(caller);
    Q_ASSERT(mine != table.items.cend());
    if (mine == table.items.cend()) return 0;
    for (const Item item : *mine) {
        const bool going = std::any_of(leaving.cbegin(), leaving.cend(), [item](const Planned& p) { return p.item == item; });
        if (!going) return item;
    }
    // The share counts a holder's items that are not leaving: a donor has one.
    Q_ASSERT(false);
    return 0;
}

void SubscriptionBudget::mark(const Entry& entry, bool leaving) {
    for (const auto& [name, amount] : entry.load) {
        const auto table = tables_.find(name);
        Q_ASSERT(table != tables_.end());
        if (table == tables_.end()) continue;
        if (leaving) {
            table->all.leave(entry.caller, amount);
            if (entry.anonymous) table->anonymous.leave(entry.caller, amount);
        } else {
            table->all.stay(entry.caller, amount);
            if (entry.anonymous) table->anonymous.stay(entry.caller, amount);
        }
    }
}

void SubscriptionBudget::remove(Item item, bool leaving) {
    const auto entry = items_.constFind(item);
    if (entry == items_.cend()) return;
    for (const auto& [name, amount] : entry->load) {
        auto table = tables_.find(name);
        Q_ASSERT(table != tables_.end());
        if (table == tables_.end()) continue;
        table->all.release(entry->caller, amount, leaving);
        if (entry->anonymous) table->anonymous.release(entry->caller, amount, leaving);
        auto mine = table->items.find(entry->caller);
        if (mine != table->items.end()) {
            mine->erase(item);
            if (mine->empty()) table->items.erase(mine);
        }
        if (table->all.total() <= 0 && table->items.isEmpty()) tables_.erase(table);
    }
    items_.erase(entry);
}

SubscriptionBudget::Outcome SubscriptionBudget::take(Item item, const QString& caller, bool anonymous, const Load& load) {
    Outcome outcome;
    Entry entry{caller, anonymous && !caller.isEmpty(), {}};
    for (auto it = load.cbegin(); it != load.cend(); ++it) {
        if (it.value() > 0) entry.load.append({it.key(), it.value()});
    }
    std::sort(entry.load.begin(), entry.load.end());
    Q_ASSERT(!items_.contains(item));
    if (entry.load.isEmpty() || items_.contains(item)) return outcome;

    // What no room made for it would hold: the caller's own share, a load past a whole budget.
    for (const auto& [name, amount] : std::as_const(entry.load)) {
        if (!caller.isEmpty() && qint64(heldBy(caller, name)) + amount > limits_.perCaller) {
            outcome.refused = Refusal{Refusal::Kind::CallerShare, name};
        } else if (amount > limits_.perTable) {
            outcome.refused = Refusal{Refusal::Kind::TableFull, name};
        } else if (entry.anonymous && amount > anonymousBudget()) {
            outcome.refused = Refusal{Refusal::Kind::AnonymousFull, name};
        }
        if (outcome.refused) return outcome;
    }

    // Room on each table: while the anonymous part (for an anonymous caller) or the table is
    // full, the oldest item of whoever holds the most there is marked to go, until the load fits
    // or the caller would hold the most itself. Nothing is given back before every table has
    // room, so a join refused on one table costs nobody anything on another.
    QList<Planned> planned;
    for (const auto& [name, amount] : std::as_const(entry.load)) {
        const auto table = tables_.constFind(name);
        if (table == tables_.cend()) continue;  // nothing held there: a load within the budgets fits
        for (;;) {
            std::optional<QString> donor;
            Refusal reason{Refusal::Kind::AnonymousFull, name};
            if (entry.anonymous && !table->anonymous.admit(caller, amount, &donor)) {
                outcome.refused = reason;
                break;
            }
            if (!donor) {
                reason.kind = Refusal::Kind::TableFull;
                if (!table->all.admit(caller, amount, &donor)) {
                    outcome.refused = reason;
                    break;
                }
            }
            if (!donor) break;
            const Item victim = oldestOf(*table, *donor, planned);
            const auto victimEntry = items_.constFind(victim);
            if (victimEntry == items_.cend()) {
                outcome.refused = reason;  // cannot happen: every share counts items
                break;
            }
            mark(*victimEntry, /*leaving=*/true);
            planned.append({victim, reason});
        }
        if (outcome.refused) break;
    }
    if (outcome.refused) {
        for (const Planned& p : std::as_const(planned)) mark(items_.value(p.item), /*leaving=*/false);
        return outcome;
    }
    for (const Planned& p : std::as_const(planned)) {
        remove(p.item, /*leaving=*/true);
        outcome.evicted.append({p.item, p.reason});
    }
    for (const auto& [name, amount] : std::as_const(entry.load)) {
        Table& table = tables_[name];
        table.all.setBudget(limits_.perTable);
        table.anonymous.setBudget(anonymousBudget());
        table.all.take(caller, amount);
        if (entry.anonymous) table.anonymous.take(caller, amount);
        table.items[caller].insert(item);
    }
    items_.insert(item, std::move(entry));
    return outcome;
}

void SubscriptionBudget::giveBack(Item item) {
    // Giving back what is not held: something was given back twice.
    Q_ASSERT(items_.contains(item));
    remove(item, /*leaving=*/false);
}

}  // namespace korvanta::gateway
