// TurnGate: the bound on costly jobs (the table API's pattern reads) running at once over all
// callers, with the turns of the jobs waiting for a place.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QQueue>
#include <QString>

#include <functional>

#include "backend/gateway/fair_share.h"
#include "backend/gateway/steady_clock.h"

namespace korvanta::gateway {

// Bounds jobs of one kind running at once: at most `total`, at most `perCaller` of one caller;
// the rest wait. A freed place goes to the waiting caller that has used the gate least lately
// (the time its jobs held places, fading by half every usageHalfLifeMs, with its running jobs'
// time so far; a job given up counts as the shortest job): a caller with one short job goes
// before callers that keep the places busy, however many of them there are, instead of waiting a
// round of them all. Of callers that used it alike (above all those that have not used it) the
// one whose job came last goes first: a caller new to the gate does not wait behind a crowd
// whose jobs came before it, and a crowd that stays is served all the same, each of it having
// used the gate once served, and one given up goes behind those not served yet.
// At most maxWaiting wait, at most maxWaitingPerCaller of one caller; when every waiting place is
// taken, a newcomer gets the oldest waiting place of the caller holding the most of them (of
// those holding as many, the one that used the gate most, or as much and waiting longest: its
// turn would come last), and only a caller that would then hold more than any other is refused.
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
        Full,       // every waiting place is taken by callers holding no more than this one: refused
    };
    // Runs job now or queues it (onDropped runs if the queued job later gives up its place);
    // a refused job is dropped.
    Entry enter(const QString& caller, std::function<void()> job, std::function<void()> onDropped = {});
    // A job of caller has finished.
    void leave(const QString& caller);
    // Callers the gate keeps a usage for (bounded: faded or least used ones are forgotten).
    int remembered() const;
    // Jobs waiting for a place.
    int waiting() const;

private:
    struct Waiting {
        std::function<void()> job;
        std::function<void()> onDropped;
        qint64 since = 0;
    };
    struct Caller {
        double used = 0;          // milliseconds of finished or given-up jobs, as of `at`
        qint64 at = 0;
        QList<qint64> starts;     // of its running jobs, oldest first
        QQueue<Waiting> waiting;  // oldest first
    };
    // What the caller has used as of now (past jobs faded, running ones so far).
    double usageOf(const Caller& caller, qint64 now) const;
    // Adds the time a job held its place, from since to now, to what the caller used.
    void charge(Caller& caller, qint64 since, qint64 now) const;
    // Whether waiting caller a is served before waiting caller b: it used less, or as much and
    // its next job came later.
    bool goesFirst(const Caller& a, const Caller& b, qint64 now) const;
    // Takes the caller's oldest waiting job out of the waiting room.
    Waiting takeWaiting(const QString& key, Caller& caller);
    void forgetFaded(qint64 now);

    const int total_;
    const int perCaller_;
    const int maxWaitingPerCaller_;
    const Clock clock_;
    const double halfLifeMs_;
    mutable QMutex mutex_;
    int running_ = 0;
    QHash<QString, Caller> callers_;
    // The waiting places, by caller: the rule a full room follows.
    FairShare<QString> room_;
    // The idle callers are looked over when this many are known, or at this time.
    qsizetype sweepAt_ = 0;
    qint64 nextSweepMs_ = 0;
    // Callers with waiting jobs, in turn order (the one served last goes to the back).
    QList<QString> turns_;
};

}  // namespace korvanta::gateway
