#include "backend/gateway/turn_gate.h"

#include <algorithm>
#include <cmath>

namespace korvanta::gateway {

namespace {

// Idle callers whose usage the pattern gate keeps at most (past it the least used are forgotten);
// a job counts at least this many milliseconds, so a served caller never ties with a new one.
constexpr qsizetype kRememberedCallers = 4096;
constexpr double kLeastJobMs = 1;

}  // namespace

TurnGate::TurnGate(int total, int perCaller, int maxWaiting, int maxWaitingPerCaller, Clock clock, qint64 usageHalfLifeMs)
    : total_(qMax(1, total)),
      perCaller_(qMax(1, perCaller)),
      maxWaiting_(qMax(0, maxWaiting)),
      maxWaitingPerCaller_(qMax(0, maxWaitingPerCaller)),
      clock_(clock ? std::move(clock) : steadyClock()),
      halfLifeMs_(double(qMax<qint64>(1, usageHalfLifeMs))) {}

double TurnGate::usageOf(const Usage& usage, qint64 now) const {
    double used = usage.used * std::exp2(-double(now - usage.at) / halfLifeMs_);
    if (used < kLeastJobMs) used = 0;  // faded: as a caller never seen
    for (const qint64 start : usage.starts) used += std::max(kLeastJobMs, double(now - start));
    return used;
}

void TurnGate::forgetFaded(qint64 now) {
    // Only callers with nothing running or waiting are forgotten; those faded to nothing first,
    // then, while too many are left, the least used (they would go first anyway).
    QList<std::pair<double, QString>> idle;
    for (auto it = usage_.begin(); it != usage_.end();) {
        if (!it->starts.isEmpty() || queues_.contains(it.key())) {
            ++it;
            continue;
        }
        const double used = usageOf(*it, now);
        if (used < kLeastJobMs) {
            it = usage_.erase(it);
            continue;
        }
        idle.append({used, it.key()});
        ++it;
    }
    if (usage_.size() > kRememberedCallers) {
        const qsizetype drop = std::min<qsizetype>(idle.size(), usage_.size() - kRememberedCallers / 2);
        std::nth_element(idle.begin(), idle.begin() + drop, idle.end());
        for (qsizetype i = 0; i < drop; ++i) usage_.remove(idle[i].second);
    }
    sweepAt_ = std::max<qsizetype>(kRememberedCallers / 4, usage_.size() * 2);
    nextSweepMs_ = now + qint64(halfLifeMs_ * 8);
}

int TurnGate::remembered() const {
    QMutexLocker lock(&mutex_);
    return int(usage_.size());
}

TurnGate::Entry TurnGate::enter(const QString& caller, std::function<void()> job, std::function<void()> onDropped) {
    std::function<void()> dropped;
    bool runNow = false;
    {
        QMutexLocker lock(&mutex_);
        const qint64 now = clock_();
        auto known = usage_.constFind(caller);
        const qsizetype mine = known == usage_.cend() ? 0 : known->starts.size();
        if (running_ >= total_ || mine >= perCaller_) {
            auto queue = queues_.find(caller);
            const qsizetype queued = queue == queues_.end() ? 0 : queue->size();
            if (queued >= maxWaitingPerCaller_ || waiting_ >= maxWaiting_) {
                // Full: the caller with the most waiting gives up its newest, if it has more.
                auto most = queues_.end();
                if (queued < maxWaitingPerCaller_) {
                    for (auto q = queues_.begin(); q != queues_.end(); ++q) {
                        if (most == queues_.end() || q->size() > most->size()) most = q;
                    }
                }
                if (most == queues_.end() || most->size() <= queued + 1) {
                    return queued >= maxWaitingPerCaller_ ? Entry::OverShare : Entry::Full;
                }
                dropped = std::move(most->last().onDropped);
                most->removeLast();
                --waiting_;
                // It keeps its turn: it has more waiting.
                queue = queues_.find(caller);
            }
            if (queue == queues_.end()) {
                queue = queues_.insert(caller, {});
                turns_.append(caller);
            }
            queue->enqueue({std::move(job), std::move(onDropped)});
            ++waiting_;
        } else {
            usage_[caller].starts.append(now);
            ++running_;
            runNow = true;
        }
        if (usage_.size() > sweepAt_ || now >= nextSweepMs_) forgetFaded(now);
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
        auto mine = usage_.find(caller);
        if (mine != usage_.end() && !mine->starts.isEmpty()) {
            // Jobs may end in any order: charging the oldest start still sums to the time held.
            const qint64 start = mine->starts.takeFirst();
            mine->used = mine->used * std::exp2(-double(now - mine->at) / halfLifeMs_) +
                         std::max(kLeastJobMs, double(now - start));
            mine->at = now;
        }
        // The place goes to the waiting caller that may run another job and has used least;
        // of callers that used alike, the first in turn. It then goes to the back of the line
        // if it has more waiting.
        qsizetype chosen = -1;
        double least = 0;
        for (qsizetype i = 0; i < turns_.size(); ++i) {
            const auto usage = usage_.constFind(turns_[i]);
            if (usage != usage_.cend() && usage->starts.size() >= perCaller_) continue;
            const double used = usage == usage_.cend() ? 0 : usageOf(*usage, now);
            if (chosen < 0 || used < least) {
                chosen = i;
                least = used;
            }
        }
        if (chosen >= 0) {
            const QString key = turns_.takeAt(chosen);
            auto queue = queues_.find(key);
            next = std::move(queue->dequeue().job);
            --waiting_;
            ++running_;
            usage_[key].starts.append(now);
            if (queue->isEmpty()) {
                queues_.erase(queue);
            } else {
                turns_.append(key);
            }
        }
    }
    if (next) next();
}

}  // namespace korvanta::gateway
