// TurnGate: the bound on costly statements over all callers. Jobs run at once while there is
// room, wait otherwise, and waiting callers take turns, so one caller's pile never holds back
// another's single job.
#include <QStringList>

#include <gtest/gtest.h>

#include "backend/gateway/rest_service.h"

using korvanta::gateway::TurnGate;

namespace {

TEST(TurnGate, BoundsJobsAndLetsWaitingCallersTakeTurns) {
    TurnGate gate(2, 1, 5);
    QStringList ran;
    auto job = [&ran](const QString& name) { return [&ran, name] { ran << name; }; };
    // A's first job and B's run; A's others wait for A's place, C's for any.
    EXPECT_TRUE(gate.enter(QStringLiteral("a"), job(QStringLiteral("a1"))));
    EXPECT_TRUE(gate.enter(QStringLiteral("a"), job(QStringLiteral("a2"))));
    EXPECT_TRUE(gate.enter(QStringLiteral("a"), job(QStringLiteral("a3"))));
    EXPECT_TRUE(gate.enter(QStringLiteral("b"), job(QStringLiteral("b1"))));
    EXPECT_TRUE(gate.enter(QStringLiteral("a"), job(QStringLiteral("a4"))));
    EXPECT_TRUE(gate.enter(QStringLiteral("c"), job(QStringLiteral("c1"))));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a1"), QStringLiteral("b1")}));
    // Five wait: the next is refused.
    EXPECT_TRUE(gate.enter(QStringLiteral("d"), job(QStringLiteral("d1"))));
    EXPECT_FALSE(gate.enter(QStringLiteral("d"), job(QStringLiteral("d2"))));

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
    EXPECT_TRUE(gate.enter(QStringLiteral("e"), job(QStringLiteral("e1"))));
    EXPECT_TRUE(gate.enter(QStringLiteral("f"), job(QStringLiteral("f1"))));
    EXPECT_EQ(ran.mid(ran.size() - 2), (QStringList{QStringLiteral("e1"), QStringLiteral("f1")}));
}

}  // namespace
