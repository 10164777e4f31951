#include "backend/gateway/turn_gate.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace korvanta::gateway {

namespace {

// Idle callers whose usage the pattern gate keeps at most (past it the least used are forgotten);
// a job that ran, or waited and was given up, counts at least this many milliseconds, so a caller
// that had one never ties with a new one until it has faded to nothing (a few minutes for one).
constexpr qsizetype kRememberedCallers = 4096;
constexpr double kLeastJobMs = 1;
constexpr double kFadedMs = kLeastJobMs / 64;

double heldSince(qint64 since, qint64 now) { return std::max(kLeastJobMs, double(now - since)); }

}  // namespace

TurnGate::TurnGate(int total, int perCaller, int maxWaiting, int maxWaitingPerCaller, Clock clock, qint64 usageHalfLifeMs)
    : total_(qMax(1, total)),
      perCaller_(qMax(1, perCaller)),
      maxWaitingPerCaller_(qMax(0, maxWaitingPerCaller)),
      clock_(clock ? std::move(clock) : steadyClock()),
      halfLifeMs_(double(qMax<qint64>(1, usageHalfLifeMs))),
      room_(qMax(0, maxWaiting)) {}

double TurnGate::usageOf(const Caller& caller, qint64 now) const {
    double used = caller.used * std::exp2(-double(now - caller.at) / halfLifeMs_);
    if (used < kFadedMs) used = 0;  // faded: as a caller never seen
    for (const qint64 start : caller.starts) used += heldSince(start, now);
    return used;
}

void TurnGate::charge(Caller& caller, qint64 since, qint64 now) const {
    caller.used = caller.used * std::exp2(-double(now - caller.at) / halfLifeMs_) + heldSince(since, now);
    caller.at = now;
}

bool TurnGate::goesFirst(const Caller& a, const Caller& b, qint64 now) const {
    const double usedA = usageOf(a, now), usedB = usageOf(b, now);
    if (usedA != usedB) return usedA < usedB;
    return a.waiting.head().since > b.waiting.head().since;
}

TurnGate::Waiting TurnGate::takeWaiting(const QString& key, Caller& caller) {
    Waiting w = caller.waiting.dequeue();
    room_.release(key, 1);
    // A caller with more waiting keeps its turn.
    if (caller.waiting.isEmpty()) turns_.removeOne(key);
    return w;
}

void TurnGate::forgetFaded(qint64 now) {
    // Only callers with nothing running or waiting are forgotten; those faded to nothing first,
    // then, while too many are left, the least used (they would go first anyway).
    QList<std::pair<double, QString>> idle;
    for (auto it = callers_.begin(); it != callers_.end();) {
        if (!it->starts.isEmpty() || !it->waiting.isEmpty()) {
            ++it;
            continue;
        }
        const double used = usageOf(*it, now);
        if (used < kFadedMs) {
            it = callers_.erase(it);
            continue;
        }
        idle.append({used, it.key()});
        ++it;
    }
    if (callers_.size() > kRememberedCallers) {
        const qsizetype drop = std::min<qsizetype>(idle.size(), callers_.size() - kRememberedCallers / 2);
        std::nth_element(idle.begin(), idle.begin() + drop, idle.end());
        for (qsizetype i = 0; i < drop; ++i) callers_.remove(idle[i].second);
    }
    sweepAt_ = std::max<qsizetype>(kRememberedCallers / 4, callers_.size() * 2);
    nextSweepMs_ = now + qint64(halfLifeMs_ * 8);
}

int TurnGate::remembered() const {
    QMutexLocker lock(&mutex_);
    return int(callers_.size());
}

int TurnGate::waiting() const {
    QMutexLocker lock(&mutex_);
    return int(room_.total());
}

TurnGate::Entry TurnGate::enter(const QString& caller, std::function<void()> job, std::function<void()> onDropped) {
    std::function<void()> dropped;
    bool runNow = false;
    {
        QMutexLocker lock(&mutex_);
        const qint64 now = clock_();
        auto known = callers_.find(caller);
        const qsizetype mine = known == callers_.end() ? 0 : known->starts.size();
        if (running_ < total_ && mine < perCaller_) {
            if (known == callers_.end()) known = callers_.insert(caller, {});
            known->starts.append(now);
            ++running_;
            runNow = true;
        } else {
            const qsizetype queued = known == callers_.end() ? 0 : known->waiting.size();
            if (queued >= maxWaitingPerCaller_) return Entry::OverShare;
            // A full room: the oldest waiting job of whoever holds most of it gives way, of those
            // holding as many the one of the caller whose turn would come last (it used the gate
            // most, or as much and waits longest).
            std::optional<QString> donor;
            const auto goesLast = [this, now](const QString& a, const QString& b) {
                return goesFirst(*callers_.constFind(b), *callers_.constFind(a), now);
            };
            if (!room_.admit(caller, 1, &donor, FairShare<QString>::Anyone{}, goesLast)) return Entry::Full;
            if (donor) {
                Caller& giver = callers_[*donor];
                dropped = std::move(takeWaiting(*donor, giver).onDropped);
                // Its job has had its turn, if not a place: the caller has used the gate.
                charge(giver, now, now);
            }
            known = callers_.find(caller);
            if (known == callers_.end()) known = callers_.insert(caller, {});
            if (known->waiting.isEmpty()) turns_.append(caller);
            known->waiting.enqueue({std::move(job), std::move(onDropped), now});
            room_.take(caller, 1);
        }
        if (callers_.size() > sweepAt_ || now >= nextSweepMs_) forgetFaded(now);
    }
    if (dropped) dropped();
    if (runNow) job();
    return Entry::Taken;
}

void TurnGate::leave(const QString& caller) {
    std::function<void()> next;
    {
        QMutexLocker lock(&mutex_);
        const qint64 now = clock_();
        --running_;
        auto mine = callers_.find(caller);
        if (mine != callers_.end() && !mine->starts.isEmpty()) {
            // Jobs may end in any order: charging the oldest start still sums to the time held.
            charge(*mine, mine->starts.takeFirst(), now);
        }
        // The place goes to the waiting caller that may run another job and goes first (see
        // goesFirst()); of callers alike, the first in turn. It then goes to the back of the line
        // if it has more waiting.
        qsizetype chosen = -1;
        const Caller* first = nullptr;
        for (qsizetype i = 0; i < turns_.size(); ++i) {
            const Caller& waiter = *callers_.constFind(turns_[i]);
            if (waiter.starts.size() >= perCaller_) continue;
            if (!first || goesFirst(waiter, *first, now)) {
                chosen = i;
                first = &waiter;
            }
        }
        if (chosen >= 0) {
            const QString key = turns_.takeAt(chosen);
            Caller& waiter = callers_[key];
            if (waiter.waiting.size() > 1) turns_.append(key);
            next = std::move(takeWaiting(key, waiter).job);
            waiter.starts.append(now);
            ++running_;
        }
    }
    if (next) next();
}

}  // namespace korvanta::gateway
