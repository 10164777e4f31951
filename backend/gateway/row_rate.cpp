/*
 * Keeps one bucket per user that refills at capacity_ rows a minute, worked out lazily from the
 * time stored with it when the bucket is next read. take() subtracts rows, giveBack() adds them
 * back, and forgetFull() drops buckets that have refilled, because a user with no bucket is
 * treated as full. All access to the buckets happens under the mutex.
 */
#include "backend/gateway/row_rate.h"

#include "backend/gateway/steady_clock.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvanta::gateway {

// Clamping to at least 1 keeps perMs_ above zero, so the wait division in take() never divides by
// zero; 600 rows a minute gives 0.01 rows per ms.
RowRate::RowRate(int rowsPerMinute, Clock clock)
    : capacity_(double(qMax(1, rowsPerMinute))),
      perMs_(capacity_ / 60000.0),
      clock_(clock ? std::move(clock) : steadyClock()) {}

double RowRate::filled(const Bucket& bucket, qint64 now) const {
    return std::min(capacity_, bucket.rows + double(now - bucket.at) * perMs_);
}

int RowRate::take(const QString& user, qint64 rows) {
    if (rows <= 0) return 0;
    // A full bucket never holds them: waiting would not help.
    if (double(rows) > capacity_) return kNever;
    QMutexLocker lock(&mutex_);
    const qint64 now = clock_();
    // The sweep runs when the map has doubled since the last one, or once a minute.
    if (buckets_.size() > sweepAt_ || now >= nextSweepMs_) forgetFull(now);
    auto found = buckets_.constFind(user);
    const double held = found == buckets_.cend() ? capacity_ : filled(*found, now);
    if (double(rows) <= held) {
        buckets_.insert(user, {held - double(rows), now});
        return 0;
    }
    // Example at 600 a minute: 100 held and 250 asked gives 150 / 0.01 = 15000 ms, so 15 s; the
    // floor of 1 keeps a refusal from reading as 0 (taken).
    return int(std::max(1.0, std::ceil((double(rows) - held) / perMs_ / 1000.0)));
}

void RowRate::giveBack(const QString& user, qint64 rows) {
    if (rows <= 0) return;
    QMutexLocker lock(&mutex_);
    auto found = buckets_.find(user);
    // No bucket counts as full, so there is nothing to add back to.
    if (found == buckets_.end()) return;  // full again already
    const qint64 now = clock_();
    found->rows = std::min(capacity_, filled(*found, now) + double(rows));
    found->at = now;
}

int RowRate::remembered() const {
    QMutexLocker lock(&mutex_);
    return int(buckets_.size());
}

void RowRate::forgetFull(qint64 now) {
    // A full bucket is what a user never seen gets: nothing to keep.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        it = filled(*it, now) >= capacity_ ? buckets_.erase(it) : std::next(it);
    }
    // The threshold of twice what survived, but at least 1024, keeps sweeps rare while many users
    // stay below full.
    sweepAt_ = std::max<qsizetype>(1024, buckets_.size() * 2);
    nextSweepMs_ = now + 60000;
}

}  // namespace korvanta::gateway
