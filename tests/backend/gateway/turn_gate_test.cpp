// TurnGate: the bound on costly statements over all callers. Jobs run at once while there is
// room, wait otherwise; a freed place goes to the waiting caller that has used the gate least
// lately, callers alike taking turns, so neither one caller's pile nor many callers' piles hold
// back another's single job.
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/gateway/turn_gate.h"

using korvanta::gateway::TurnGate;

namespace {

TEST(TurnGate, BoundsJobsAndLetsWaitingCallersTakeTurns) {
    // Every job holds its place a second, however fast this machine runs the test.
    qint64 now = 0;
    TurnGate gate(2, 1, 5, 5, [&now] { return now; });
    const auto leave = [&](const QString& caller) {
        now += 1000;
        gate.leave(caller);
    };
    QStringList ran;
    auto job = [&ran](const QString& name) { return [&ran, name] { ran << name; }; };
    // A's first job and B's run; A's others wait for A's place, C's for any.
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("a"), job(QStringLiteral("a1"))));
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("a"), job(QStringLiteral("a2"))));
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("a"), job(QStringLiteral("a3"))));
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("b"), job(QStringLiteral("b1"))));
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("a"), job(QStringLiteral("a4"))));
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("c"), job(QStringLiteral("c1"))));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a1"), QStringLiteral("b1")}));
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("d"), job(QStringLiteral("d1"))));

    // B's place cannot go to A (its one place is taken): C's job runs, then D's, before A's
    // second, though A queued first.
    leave(QStringLiteral("b"));
    EXPECT_EQ(ran.last(), QStringLiteral("c1"));
    leave(QStringLiteral("a"));  // a1
    EXPECT_EQ(ran.last(), QStringLiteral("d1"));
    leave(QStringLiteral("c"));
    EXPECT_EQ(ran.last(), QStringLiteral("a2"));
    leave(QStringLiteral("d"));
    EXPECT_EQ(ran.last(), QStringLiteral("a2")) << "A ran a second job beside its first";
    leave(QStringLiteral("a"));  // a2
    EXPECT_EQ(ran.last(), QStringLiteral("a3"));
    leave(QStringLiteral("a"));  // a3
    EXPECT_EQ(ran.last(), QStringLiteral("a4"));
    leave(QStringLiteral("a"));
    // Empty again: jobs run at once.
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("e"), job(QStringLiteral("e1"))));
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("f"), job(QStringLiteral("f1"))));
    EXPECT_EQ(ran.mid(ran.size() - 2), (QStringList{QStringLiteral("e1"), QStringLiteral("f1")}));
}

// One caller's waiting places are bounded, and a full waiting room makes room for a newcomer by
// taking the oldest waiting job of the caller holding the most places (of callers holding as
// many, the one that used the gate most, or as much and waiting longest), which is told; only a
// caller that would then hold more than anyone is refused. Nothing given up runs, and each job
// runs or is given up once.
TEST(TurnGate, AFullWaitingRoomTakesFromWhoHoldsMostNotFromANewcomer) {
    qint64 now = 0;
    TurnGate gate(1, 1, 6, 3, [&now] { return now; });
    QStringList ran, dropped;
    QList<QString> runningKeys;
    auto enter = [&](const char* caller, const QString& name) {
        const QString key = QString::fromLatin1(caller);
        const TurnGate::Entry entry = gate.enter(key, [&ran, &runningKeys, key, name] {
            ran << name;
            runningKeys << key;
        }, [&dropped, name] { dropped << name; });
        now += 10;
        return entry;
    };
    // a has run a job of a second; x holds the one place; a and b fill the six waiting places.
    ASSERT_EQ(enter("a", QStringLiteral("a0")), TurnGate::Entry::Taken);
    now += 1000;
    gate.leave(runningKeys.takeFirst());
    ASSERT_EQ(enter("x", QStringLiteral("x0")), TurnGate::Entry::Taken);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(enter("a", QStringLiteral("a%1").arg(i)), TurnGate::Entry::Taken);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(enter("b", QStringLiteral("b%1").arg(i)), TurnGate::Entry::Taken);
    ASSERT_EQ(gate.waiting(), 6);
    struct Step {
        const char* caller;
        TurnGate::Entry entry;
        const char* gives;  // the waiting job given up for it, if any
        const char* why;
    };
    const QList<Step> steps = {
        {"a", TurnGate::Entry::OverShare, "", "a caller past its own share"},
        {"c", TurnGate::Entry::Taken, "a1", "a newcomer: a and b hold three, a has used the gate more"},
        {"d", TurnGate::Entry::Taken, "b1", "another: b holds the most"},
        {"c", TurnGate::Entry::Taken, "a2", "c holds one, a and b two: it holds least, so it is not refused"},
        {"c", TurnGate::Entry::Full, "", "c would hold three, more than anyone"},
        {"e", TurnGate::Entry::Taken, "b2", "a newcomer: b and c hold two, b has had a job given up, c none"},
        {"d", TurnGate::Entry::Taken, "c-2", "d holds one, c two"},
    };
    int n = 0;
    for (const Step& step : steps) {
        const qsizetype droppedBefore = dropped.size();
        EXPECT_EQ(enter(step.caller, QStringLiteral("%1-%2").arg(QLatin1String(step.caller)).arg(++n)), step.entry) << step.why;
        EXPECT_EQ(dropped.mid(droppedBefore).join(u' '), QString::fromLatin1(step.gives)) << step.why;
        EXPECT_EQ(gate.waiting(), 6) << step.why;
    }
    // Each freed place goes to the caller that has used least: first those that have used nothing,
    // the one whose job came last first (e, then d), then c (one job given up), b (two), and of
    // the two that ran a job of a second, a, whose ran longer ago. Every job left runs once, none
    // given up does, and the room is empty again.
    while (!runningKeys.isEmpty()) {
        now += 1000;
        gate.leave(runningKeys.takeFirst());
    }
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a0"), QStringLiteral("x0"), QStringLiteral("e-6"), QStringLiteral("d-3"),
                                QStringLiteral("c-4"), QStringLiteral("b3"), QStringLiteral("a3"), QStringLiteral("d-7")}));
    QStringList all = ran + dropped;
    all.sort();
    all.removeDuplicates();
    EXPECT_EQ(all.size(), ran.size() + dropped.size()) << "a job both ran and was given up, or ran twice";
    EXPECT_EQ(gate.waiting(), 0);
}

// A crowd of callers fills every waiting place, as the first jobs of an attack do: whether each
// waits with one job or with its whole share, or sends a job given up again at once, a
// newcomer's job gets a waiting place, keeps it, and gets the next free place, not one after a
// round of the crowd.
TEST(TurnGate, ANewcomerGoesBeforeACrowdFillingTheWaitingRoom) {
    struct Crowd {
        const char* name;
        int callers;
        int jobsEach;
        bool again;  // a job given up comes back
    };
    for (const Crowd& crowd : {Crowd{"one job each, more callers than places", 14, 1, false},
                               Crowd{"one job each, given up ones sent again", 14, 1, true},
                               Crowd{"a whole share each", 4, 4, false},
                               Crowd{"a whole share each, more than fit", 6, 4, false},
                               Crowd{"a whole share each, given up ones sent again", 6, 4, true}}) {
        qint64 now = 0;
        TurnGate gate(2, 2, 8, 4, [&now] { return now; });
        QStringList ran;
        QList<QString> runningKeys, givenUp;
        auto enter = [&](const QString& caller, const QString& name) {
            const TurnGate::Entry entry = gate.enter(caller, [&ran, &runningKeys, caller, name] {
                ran << name;
                runningKeys << caller;
            }, [&givenUp, caller] { givenUp << caller; });
            now += 5;
            return entry;
        };
        // The crowd's jobs given up so far come back, one at a time, each giving up another.
        auto comeBack = [&](int times) {
            for (int i = 0; crowd.again && i < times && !givenUp.isEmpty(); ++i) enter(givenUp.takeFirst(), QStringLiteral("again"));
        };
        for (int c = 0; c < crowd.callers; ++c) {
            for (int j = 0; j < crowd.jobsEach; ++j) enter(QStringLiteral("crowd%1").arg(c), QStringLiteral("crowd%1-%2").arg(c).arg(j));
        }
        comeBack(20);
        ASSERT_EQ(gate.waiting(), 8) << crowd.name;
        now += 100;
        EXPECT_EQ(enter(QStringLiteral("newcomer"), QStringLiteral("search")), TurnGate::Entry::Taken) << crowd.name;
        comeBack(20);
        EXPECT_FALSE(givenUp.contains(QStringLiteral("newcomer"))) << crowd.name << ": the newcomer's job was given up";
        now += 900;
        gate.leave(runningKeys.takeFirst());
        EXPECT_EQ(ran.last(), QStringLiteral("search")) << crowd.name << ": the newcomer's job waited for another";
    }
}

// Callers that stay, each keeping its whole share waiting (a new job for each that ends): the
// newest goes first only among callers that have used the gate alike, so each of the crowd is
// served in turn, time after time, and none waits for ever behind the rest.
TEST(TurnGate, ACrowdThatStaysIsServedInTurn) {
    constexpr int kCallers = 12, kShare = 4;
    qint64 now = 0;
    TurnGate gate(2, 2, 256, kShare, [&now] { return now; });
    QList<QString> runningKeys, served;
    auto enter = [&](const QString& caller) {
        gate.enter(caller, [&runningKeys, &served, caller] {
            runningKeys << caller;
            served << caller;
        });
        now += 3;
    };
    for (int c = 0; c < kCallers; ++c) {
        for (int j = 0; j < 2 + kShare; ++j) enter(QStringLiteral("crowd%1").arg(c));
    }
    for (int i = 0; i < 30 * kCallers; ++i) {
        now += 1000;
        const QString done = runningKeys.takeFirst();
        gate.leave(done);
        enter(done);
    }
    // Each is served first before any is served again (two at once at the start), and every
    // window of two rounds of starts holds every caller.
    EXPECT_EQ(QSet<QString>(served.begin(), served.begin() + kCallers + 1).size(), kCallers) << served.mid(0, kCallers + 1).join(u' ').toStdString();
    const int window = 2 * kCallers;
    for (qsizetype from = 0; from + window <= served.size(); ++from) {
        const QList<QString> part = served.mid(from, window);
        for (int c = 0; c < kCallers; ++c) {
            ASSERT_TRUE(part.contains(QStringLiteral("crowd%1").arg(c)))
                << "crowd" << c << " waited past a round, from start " << from;
        }
    }
}

// Jobs coming and going in any order, callers flooding and leaving: at no time more run than
// the places (of one caller, than its share), and every job is exactly one of run, given up or
// refused; once all have left, the places and the waiting room are whole again.
TEST(TurnGate, EveryJobRunsOrIsGivenUpOnceAndThePlacesComeBack) {
    constexpr int kTotal = 3, kPerCaller = 2, kWaiting = 16, kWaitingPerCaller = 4;
    qint64 now = 0;
    TurnGate gate(kTotal, kPerCaller, kWaiting, kWaitingPerCaller, [&now] { return now; }, 1000);
    QRandomGenerator rng(7);
    QList<QString> runningKeys;
    QHash<QString, int> runningOf;
    QSet<int> ran, dropped, refused;
    int queued = 0;
    int twice = 0;
    for (int id = 0; id < 20000; ++id) {
        now += rng.bounded(1, 50);
        if (!runningKeys.isEmpty() && rng.bounded(2) == 0) {
            const QString key = runningKeys.takeAt(rng.bounded(int(runningKeys.size())));
            --runningOf[key];
            gate.leave(key);
        } else {
            // A few heavy callers and many passing ones.
            const QString key = rng.bounded(3) == 0 ? QStringLiteral("heavy%1").arg(rng.bounded(3))
                                                    : QStringLiteral("caller%1").arg(rng.bounded(60));
            const TurnGate::Entry entry = gate.enter(key, [&, key, id] {
                if (ran.contains(id) || dropped.contains(id)) ++twice;
                ran.insert(id);
                runningKeys << key;
                ++runningOf[key];
            }, [&, id] {
                if (ran.contains(id) || dropped.contains(id)) ++twice;
                dropped.insert(id);
            });
            if (entry != TurnGate::Entry::Taken) refused.insert(id);
            ++queued;
        }
        ASSERT_LE(runningKeys.size(), kTotal);
        for (auto it = runningOf.cbegin(); it != runningOf.cend(); ++it) ASSERT_LE(it.value(), kPerCaller) << it.key().toStdString();
        ASSERT_LE(gate.waiting(), kWaiting);
        ASSERT_EQ(gate.waiting(), queued - ran.size() - dropped.size() - refused.size());
    }
    while (!runningKeys.isEmpty()) {
        now += 10;
        gate.leave(runningKeys.takeFirst());
    }
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(gate.waiting(), 0);
    EXPECT_EQ(ran.size() + dropped.size() + refused.size(), queued);
    EXPECT_FALSE(ran.intersects(refused) || dropped.intersects(refused));
    EXPECT_GT(dropped.size(), 0) << "the waiting room was never full: the test proves little";
    // Whole again: a new caller's jobs run at once up to its share, then wait up to its share.
    int runNow = 0;
    for (int i = 0; i < kPerCaller + kWaitingPerCaller; ++i) {
        EXPECT_EQ(gate.enter(QStringLiteral("late"), [&runNow] { ++runNow; }), TurnGate::Entry::Taken);
    }
    EXPECT_EQ(runNow, kPerCaller);
    EXPECT_EQ(gate.waiting(), kWaitingPerCaller);
}

// The same from several threads at once, each entering jobs and ending whichever run (a job runs
// on the thread that lets it in): no place is lost or given twice.
TEST(TurnGate, ThreadsEnteringAndLeavingAtOnceLoseNoPlace) {
    constexpr int kTotal = 4, kThreads = 4, kJobsEach = 3000;
    std::atomic<qint64> ticks{0};
    TurnGate gate(kTotal, 2, 32, 4, [&ticks] { return ticks.fetch_add(1); }, 1000);
    std::mutex lock;
    QList<QString> runningKeys;
    std::atomic<int> running{0}, mostRunning{0}, ran{0}, dropped{0}, refused{0};
    auto leaveOne = [&] {
        QString key;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (runningKeys.isEmpty()) return false;
            key = runningKeys.takeFirst();
        }
        --running;
        gate.leave(key);
        return true;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kJobsEach; ++i) {
                const QString key = QStringLiteral("caller%1").arg((t * 7 + i) % 24);
                const TurnGate::Entry entry = gate.enter(key, [&, key] {
                    const int now = ++running;
                    for (int most = mostRunning; now > most && !mostRunning.compare_exchange_weak(most, now);) {}
                    ++ran;
                    std::lock_guard<std::mutex> hold(lock);
                    runningKeys << key;
                }, [&] { ++dropped; });
                if (entry != TurnGate::Entry::Taken) ++refused;
                if (i % 3 != 0) leaveOne();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    while (leaveOne()) {}
    EXPECT_LE(mostRunning.load(), kTotal);
    EXPECT_EQ(ran + dropped + refused, kThreads * kJobsEach);
    EXPECT_EQ(gate.waiting(), 0);
    EXPECT_EQ(running.load(), 0);
}

// Many callers keep every place busy with costly jobs, each with more waiting: a caller with one
// job gets the next free place, not one after a round of them all.
TEST(TurnGate, ANewcomerGoesBeforeCallersKeepingThePlacesBusy) {
    qint64 now = 0;
    TurnGate gate(2, 2, 256, 4, [&now] { return now; });
    QStringList ran;
    QList<QString> runningKeys;  // whose job holds each place, oldest first
    auto enter = [&](const QString& caller, const QString& name) {
        return gate.enter(caller, [&ran, &runningKeys, caller, name] {
            ran << name;
            runningKeys << caller;
        });
    };
    // Ends the oldest running job a second after it started.
    auto finishOldest = [&] {
        now += 1000;
        gate.leave(runningKeys.takeFirst());
    };
    constexpr int kBusy = 6;
    for (int a = 0; a < kBusy; ++a) {
        for (int j = 0; j < 4; ++j) EXPECT_EQ(enter(QStringLiteral("busy%1").arg(a), QStringLiteral("busy%1-%2").arg(a).arg(j)), TurnGate::Entry::Taken);
    }
    // Every busy caller has had a job by now.
    while (ran.size() < kBusy + 1) finishOldest();
    EXPECT_EQ(TurnGate::Entry::Taken, enter(QStringLiteral("newcomer"), QStringLiteral("search")));
    finishOldest();
    EXPECT_EQ(ran.last(), QStringLiteral("search")) << "the newcomer waited for " << ran.mid(kBusy + 1).join(u' ').toStdString();
    // Its short job done, it is first again for its next one.
    now += 20;
    gate.leave(runningKeys.takeLast());
    EXPECT_EQ(TurnGate::Entry::Taken, enter(QStringLiteral("newcomer"), QStringLiteral("search2")));
    finishOldest();
    EXPECT_EQ(ran.last(), QStringLiteral("search2"));
}

// What counts is the time a caller's jobs held places, not how many it had, and it fades: a
// caller that ran many short jobs goes before one that ran one long job, and a caller's heavy use
// long ago no longer holds it back.
TEST(TurnGate, UsageIsTimeHeldAndFades) {
    qint64 now = 0;
    TurnGate gate(1, 1, 16, 4, [&now] { return now; }, 1000);
    QStringList ran;
    auto job = [&ran](const QString& name) { return [&ran, name] { ran << name; }; };
    const QString shortCaller = QStringLiteral("short"), longCaller = QStringLiteral("long");
    gate.enter(longCaller, job(QStringLiteral("long0")));
    now += 2000;
    gate.leave(longCaller);
    for (int i = 0; i < 5; ++i) {
        gate.enter(shortCaller, job(QStringLiteral("short%1").arg(i)));
        now += 10;
        gate.leave(shortCaller);
    }
    gate.enter(QStringLiteral("other"), job(QStringLiteral("other")));
    gate.enter(longCaller, job(QStringLiteral("long1")));
    gate.enter(shortCaller, job(QStringLiteral("short5")));
    gate.leave(QStringLiteral("other"));
    EXPECT_EQ(ran.last(), QStringLiteral("short5")) << "five short jobs counted more than a long one";
    gate.leave(shortCaller);
    EXPECT_EQ(ran.last(), QStringLiteral("long1"));
    gate.leave(longCaller);

    // Ten half-lives on, the long caller's use has faded as far as the short one's: the first of
    // them in line goes first.
    now += 10000 * 2 + 3000;
    gate.enter(QStringLiteral("other"), job(QStringLiteral("other2")));
    now += 5;
    gate.enter(longCaller, job(QStringLiteral("long2")));
    gate.enter(shortCaller, job(QStringLiteral("short6")));
    gate.leave(QStringLiteral("other"));
    EXPECT_EQ(ran.last(), QStringLiteral("long2")) << "use long past still held a caller back";
}

// The gate remembers the use of callers that went idle only while it matters, and never without
// bound, however many callers come by.
TEST(TurnGate, ForgetsIdleCallers) {
    qint64 now = 0;
    TurnGate gate(4, 2, 16, 4, [&now] { return now; }, 1000);
    for (int i = 0; i < 20000; ++i) {
        const QString caller = QStringLiteral("client:%1").arg(i);
        gate.enter(caller, [] {});
        now += 1;
        gate.leave(caller);
    }
    EXPECT_LE(gate.remembered(), 4096);
    now += 60000;
    gate.enter(QStringLiteral("late"), [] {});
    gate.leave(QStringLiteral("late"));
    gate.enter(QStringLiteral("later"), [] {});
    EXPECT_LE(gate.remembered(), 2) << "faded callers were kept";
}

}  // namespace
