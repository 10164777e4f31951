// TurnGate: the bound on costly jobs (the table API's pattern reads) running at once over all
// callers, with the turns of the jobs waiting for a place.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QQueue>
#include <QString>

#include <functional>

#include "backend/gateway/steady_clock.h"

namespace korvanta::gateway {

// Bounds jobs of one kind running at once: at most `total`, at most `perCaller` of one caller;
// the rest wait. A freed place goes to the waiting caller that has used the gate least lately
// (the time its jobs held places, fading by half every usageHalfLifeMs, with its running jobs'
// time so far), callers that used it alike taking turns: a caller with one short job goes before
// callers that keep the places busy, however many of them there are, instead of waiting a round
// of them all. At most maxWaiting wait, at most maxWaitingPerCaller of one caller; when every
// place is taken, the caller with the most waiting gives up its newest to a caller with fewer.
// Thread-safe; a job runs on the thread that lets it in (the one that entered, or the one whose
// leave() freed the place); a job given up is told on the thread of the enter() that took its place.
class TurnGate {
public:
    using Clock = MsClock;
    static constexpr qint64 kUsageHalfLifeMs = 30000;
    TurnGate(int total, int perCaller, int maxWaiting, int maxWaitingPerCaller, Clock clock = {},
             qint64 usageHalfLifeMs = kUsageHalfLifeMs);
    enum class Entry {
        Taken,      // run now or queued
        OverShare,  // the caller has its share of waiting places: refused
        Full,       // every place is taken by callers waiting no more than this one: refused
    };
    // Runs job now or queues it (onDropped runs if the queued job later gives up its place);
    // a refused job is dropped.
    Entry enter(const QString& caller, std::function<void()> job, std::function<void()> onDropped = {});
    // A job of caller has finished.
    void leave(const QString& caller);
    // Callers the gate keeps a usage for (bounded: faded or least used ones are forgotten).
    int remembered() const;

private:
    struct Waiting {
        std::function<void()> job;
        std::function<void()> onDropped;
    };
    struct Usage {
        double used = 0;        // milliseconds of finished jobs, as of `at`
        qint64 at = 0;
        QList<qint64> starts;   // of its running jobs, oldest first
    };
    // What the caller has used as of now (finished jobs faded, running ones so far).
    double usageOf(const Usage& usage, qint64 now) const;
    void forgetFaded(qint64 now);

    const int total_;
    const int perCaller_;
    const int maxWaiting_;
    const int maxWaitingPerCaller_;
    const Clock clock_;
    const double halfLifeMs_;
    mutable QMutex mutex_;
    int running_ = 0;
    int waiting_ = 0;
    QHash<QString, Usage> usage_;
    // The idle callers are looked over when this many are known, or at this time.
    qsizetype sweepAt_ = 0;
    qint64 nextSweepMs_ = 0;
    QHash<QString, QQueue<Waiting>> queues_;
    // Callers with queued jobs, in turn order (the one served last goes to the back).
    QList<QString> turns_;
};

}  // namespace korvanta::gateway
