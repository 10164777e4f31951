// TurnGate: the bound on costly statements over all callers. Jobs run at once while there is
// room, wait otherwise, and waiting callers take turns, so one caller's pile never holds back
// another's single job.
#include <QStringList>

#include <gtest/gtest.h>

#include "backend/gateway/rest_service.h"

using korvanta::gateway::TurnGate;

namespace {

TEST(TurnGate, BoundsJobsAndLetsWaitingCallersTakeTurns) {
    TurnGate gate(2, 1, 5, 5);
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
    gate.leave(QStringLiteral("b"));
    EXPECT_EQ(ran.last(), QStringLiteral("c1"));
    gate.leave(QStringLiteral("a"));  // a1
    EXPECT_EQ(ran.last(), QStringLiteral("d1"));
    gate.leave(QStringLiteral("c"));
    EXPECT_EQ(ran.last(), QStringLiteral("a2"));
    gate.leave(QStringLiteral("d"));
    EXPECT_EQ(ran.last(), QStringLiteral("a2")) << "A ran a second job beside its first";
    gate.leave(QStringLiteral("a"));  // a2
    EXPECT_EQ(ran.last(), QStringLiteral("a3"));
    gate.leave(QStringLiteral("a"));  // a3
    EXPECT_EQ(ran.last(), QStringLiteral("a4"));
    gate.leave(QStringLiteral("a"));
    // Empty again: jobs run at once.
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("e"), job(QStringLiteral("e1"))));
    EXPECT_EQ(TurnGate::Entry::Taken, gate.enter(QStringLiteral("f"), job(QStringLiteral("f1"))));
    EXPECT_EQ(ran.mid(ran.size() - 2), (QStringList{QStringLiteral("e1"), QStringLiteral("f1")}));
}

// One caller's waiting places are bounded, and when every place is taken a caller with fewer
// waiting takes the newest place of the caller with the most (which is told): a flood from a few
// callers never turns away a newcomer.
TEST(TurnGate, ACallerOverItsShareIsRefusedNotANewcomer) {
    TurnGate gate(1, 1, 6, 3);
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
    // The places go round the callers in turn, and nothing dropped runs.
    for (int i = 0; i < 6; ++i) gate.leave(ran.last().left(1));
    EXPECT_EQ(ran.mid(1), (QStringList{QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("c1"), QStringLiteral("d1"),
                                       QStringLiteral("a2"), QStringLiteral("b2")}));
}

}  // namespace
