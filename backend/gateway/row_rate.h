// RowRate: how many rows each signed-in user may write through the table API in a minute, so one
// account cannot fill the database at the speed of the machine.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace korvanta::gateway {

// A bucket per user holding up to a minute's rows, filled again at that rate. A write takes its
// rows when the bucket holds them, or when the bucket is full (a write larger than a minute's rows
// then leaves it empty for longer); else it is refused with the seconds to wait. Thread-safe.
class RowRate {
public:
    using Clock = std::function<qint64()>;  // milliseconds, never going back
    explicit RowRate(int rowsPerMinute, Clock clock = {});

    // Takes `rows` for `user`: 0 when taken, else the seconds until they would be (nothing taken).
    int take(const QString& user, qint64 rows);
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
