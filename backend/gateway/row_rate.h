// RowRate: how many rows each signed-in user may write through the table API in a minute, so one
// account cannot fill the database at the speed of the machine.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace korvanta::gateway {

// A bucket per user holding up to a minute's rows, filled again at that rate. A write takes its
// rows when the bucket holds them; else it is refused with the seconds to wait. A write of more
// rows than a minute's is never taken, however long its writer waits. Thread-safe.
class RowRate {
public:
    using Clock = std::function<qint64()>;  // milliseconds, never going back
    // What take() answers for more rows than the bucket holds when full.
    static constexpr int kNever = -1;
    explicit RowRate(int rowsPerMinute, Clock clock = {});

    // Takes `rows` for `user`: 0 when taken, else the seconds until they would be, or kNever
    // (nothing taken either way).
    int take(const QString& user, qint64 rows);
    // The rows a user may write in a minute: the most one write may hold.
    qint64 perMinute() const { return qint64(capacity_); }
    // Rows taken for a write that wrote nothing.
    void giveBack(const QString& user, qint64 rows);
    // Users the rate keeps a bucket for (only those not full again).
    int remembered() const;

private:
    struct Bucket {
        double rows = 0;  // as of `at`
        qint64 at = 0;
    };
    double filled(const Bucket& bucket, qint64 now) const;
    void forgetFull(qint64 now);

    const double capacity_;
    const double perMs_;
    const Clock clock_;
    mutable QMutex mutex_;
    QHash<QString, Bucket> buckets_;
    qsizetype sweepAt_ = 1024;
    qint64 nextSweepMs_ = 0;
};

}  // namespace korvanta::gateway
