// FairShare: what each holder (a client address, a signed-in user) holds of one budget that all
// clients share, and the one rule every such budget follows when it is full: room for a newcomer
// is taken from whoever holds the most of it, never by refusing whoever holds the least. A crowd
// of any size then ends up holding about budget / crowd each, and a newcomer always gets in.
//
// It keeps counts only. The budget's owner decides what a holder gives up (its oldest, stalest or
// slowest item), takes it away, and gives its amount back through release() once it has gone.
// While that happens the amount may be marked as leaving (leave()), so that further newcomers
// meanwhile take from the next largest holder instead of taking the same item twice.
// Not thread-safe: the budget's owner holds its own lock around every call.
#pragma once

#include <QHash>
#include <QtGlobal>

#include <optional>
#include <set>
#include <utility>

namespace korvanta::gateway {

template <typename Holder>
class FairShare {
public:
    explicit FairShare(qint64 budget = 0) : budget_(budget) {}

    void setBudget(qint64 budget) { budget_ = budget; }
    qint64 budget() const { return budget_; }
    // Everything counted, leaving amounts included (they are still held until released).
    qint64 total() const { return total_; }
    // What a holder holds and has not been asked to give up.
    qint64 of(const Holder& holder) const {
        const auto it = held_.constFind(holder);
        return it == held_.cend() ? 0 : it->kept;
    }
    // What a holder has been asked to give up and still holds.
    qint64 leavingOf(const Holder& holder) const {
        const auto it = held_.constFind(holder);
        return it == held_.cend() ? 0 : it->leaving;
    }
    int holders() const { return int(held_.size()); }
    bool fits(qint64 amount) const { return total_ + amount <= budget_; }
    // Room that is free once what is leaving has gone.
    qint64 freeAfterLeaving() const { return budget_ - (total_ - leaving_); }

    // Counts amount for holder (also past the budget: a newcomer seated while room is being made).
    void take(const Holder& holder, qint64 amount) {
        if (amount <= 0) return;
        Entry& e = held_[holder];
        reorder(holder, e, e.kept + amount);
        total_ += amount;
    }

    // Gives back amount the holder held. fromLeaving: the amount was marked leaving (the item
    // that went was the one asked to go). Giving back more than is held asserts (something was
    // given back twice) and is clamped.
    void release(const Holder& holder, qint64 amount, bool fromLeaving = false) {
        if (amount <= 0) return;
        auto it = held_.find(holder);
        Q_ASSERT(it != held_.end());
        if (it == held_.end()) return;
        if (fromLeaving) {
            Q_ASSERT(it->leaving >= amount);
            const qint64 n = qMin(amount, it->leaving);
            it->leaving -= n;
            leaving_ -= n;
            total_ -= n;
        } else {
            Q_ASSERT(it->kept >= amount);
            const qint64 n = qMin(amount, it->kept);
            reorder(holder, *it, it->kept - n);
            total_ -= n;
        }
        if (it->kept <= 0 && it->leaving <= 0) {
            order_.erase({it->kept, holder});
            held_.erase(it);
        }
    }

    // Marks amount of what holder holds as leaving: it still counts in total() until released,
    // but no longer in of(holder), so the holder is not picked again for it.
    void leave(const Holder& holder, qint64 amount) {
        auto it = held_.find(holder);
        if (it == held_.end() || amount <= 0) return;
        const qint64 n = qMin(amount, it->kept);
        reorder(holder, *it, it->kept - n);
        it->leaving += n;
        leaving_ += n;
    }

    // Undoes leave(): amount the holder was asked to give up is kept after all (the newcomer it
    // was to make room for was refused after all, say). Taking back more than is leaving asserts.
    void stay(const Holder& holder, qint64 amount) {
        auto it = held_.find(holder);
        Q_ASSERT(amount <= 0 || (it != held_.end() && it->leaving >= amount));
        if (it == held_.end() || amount <= 0) return;
        const qint64 n = qMin(amount, it->leaving);
        it->leaving -= n;
        leaving_ -= n;
        reorder(holder, *it, it->kept + n);
    }

    // The holder holding the most (ties: any of them), if anyone holds anything.
    std::optional<Holder> largest() const {
        if (order_.empty() || order_.rbegin()->first <= 0) return std::nullopt;
        return order_.rbegin()->second;
    }

    // Whom to take room from so that newcomer may have amount more: the largest holder, when it
    // holds at least what the newcomer would hold with the amount (so the one holding least is
    // never the one refused; between equals it is a swap). None: the newcomer would hold more than
    // anyone, so it is the one refused. An owner whose items differ in size takes the donor's
    // item, marks it leaving and asks again until the amount fits.
    std::optional<Holder> donorFor(const Holder& newcomer, qint64 amount) const {
        const std::optional<Holder> top = largest();
        if (!top || *top == newcomer) return std::nullopt;
        if (of(*top) < of(newcomer) + amount) return std::nullopt;
        return top;
    }

    // Whether amount more for holder fits once what is leaving has gone, or else who gives room
    // for it (donorFor()): the donor in `donor` when one is needed; false when holder is refused.
    bool admit(const Holder& holder, qint64 amount, std::optional<Holder>* donor) const {
        if (donor) donor->reset();
        if (total_ - leaving_ + amount <= budget_) return true;
        const std::optional<Holder> from = donorFor(holder, amount);
        if (!from) return false;
        if (donor) *donor = from;
        return true;
    }

private:
    struct Entry {
        qint64 kept = 0;
        qint64 leaving = 0;
    };
    void reorder(const Holder& holder, Entry& e, qint64 kept) {
        order_.erase({e.kept, holder});
        e.kept = kept;
        if (kept > 0) order_.insert({kept, holder});
    }

    qint64 budget_ = 0;
    qint64 total_ = 0;
    qint64 leaving_ = 0;
    QHash<Holder, Entry> held_;
    // Holders by what they keep, for the largest.
    std::set<std::pair<qint64, Holder>> order_;
};

}  // namespace korvanta::gateway
