// TurnGate: the bound on costly statements over all callers. Jobs run at once while there is
// room, wait otherwise; a freed place goes to the waiting caller that has used the gate least
// lately, callers alike taking turns, so neither one caller's pile nor many callers' piles hold
// back another's single job.
#include <QStringList>

#include <gtest/gtest.h>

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

// One caller's waiting places are bounded, and when every place is taken a caller with fewer
// waiting takes the newest place of the caller with the most (which is told): a flood from a few
// callers never turns away a newcomer.
TEST(TurnGate, ACallerOverItsShareIsRefusedNotANewcomer) {
    qint64 now = 0;
    TurnGate gate(1, 1, 6, 3, [&now] { return now; });
    QStringList ran, dropped;
    auto job = [&ran](const QString& name) { return [&ran, name] { ran << name; }; };
    auto drop = [&dropped](const QString& name) { return [&dropped, name] { dropped << name; }; };
    auto enter = [&](const char* caller, const QString& name) {
        return gate.enter(QString::fromLatin1(caller), job(name), drop(name));
    };
    EXPECT_EQ(enter("a", QStringLiteral("a0")), TurnGate::Entry::Taken);  // runs
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(enter("a", QStringLiteral("a%1").arg(i)), TurnGate::Entry::Taken);
    EXPECT_EQ(enter("a", QStringLiteral("a4")), TurnGate::Entry::OverShare) << "a caller waited past its share";
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(enter("b", QStringLiteral("b%1").arg(i)), TurnGate::Entry::Taken);
    // Six wait (a1-a3, b1-b3): a newcomer takes the place of the newest of a caller with the most.
    EXPECT_EQ(enter("c", QStringLiteral("c1")), TurnGate::Entry::Taken);
    EXPECT_EQ(dropped.size(), 1);
    EXPECT_EQ(enter("d", QStringLiteral("d1")), TurnGate::Entry::Taken);
    EXPECT_EQ(dropped.size(), 2);
    QStringList droppedSorted = dropped;
    droppedSorted.sort();
    EXPECT_EQ(droppedSorted, (QStringList{QStringLiteral("a3"), QStringLiteral("b3")}));
    // Every caller now waits with two or one: a second place for c would only move the excess
    // to another caller, so it is refused.
    EXPECT_EQ(enter("c", QStringLiteral("c2")), TurnGate::Entry::Full);
    EXPECT_EQ(dropped.size(), 2);
    // The places go first to the callers not served yet (a has had a0), then round the callers
    // in turn, and nothing dropped runs.
    for (int i = 0; i < 6; ++i) {
        now += 1000;  // each job holds its place a second
        gate.leave(ran.last().left(1));
    }
    EXPECT_EQ(ran.mid(1), (QStringList{QStringLiteral("b1"), QStringLiteral("c1"), QStringLiteral("d1"), QStringLiteral("a1"),
                                       QStringLiteral("b2"), QStringLiteral("a2")}));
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
