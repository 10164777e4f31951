// The connection ledger on its own: freed memory is asked back after a burst of what the
// connections hold, not after every connection that held something.
#include <gtest/gtest.h>

#include <QString>

#include <vector>

#include "backend/gateway/http_server.h"
#include "backend/gateway/memory_return.h"

using namespace korvanta::gateway;

namespace {

constexpr qint64 kUnit = 64 * 1024;

TEST(MemoryBurst, OnlyAFallFromTheHighMarkEndsABurst) {
    struct Case {
        const char* name;
        std::vector<qint64> held;
        int ended;
    };
    const std::vector<Case> cases = {
        {"steady traffic below the mark, however often it rises and falls", {0, 50, 0, 60, 0, 99, 0, 99, 0}, 0},
        {"a burst falling slowly: at the low mark and once more at nothing", {50, 100, 80, 30, 25, 10, 0, 0}, 2},
        {"a burst falling to nothing at once", {120, 0, 0}, 1},
        {"holding between the marks is not the end of it", {100, 50, 90, 40, 26}, 0},
        {"a second burst before the first has drained", {100, 20, 100, 0}, 2},
    };
    for (const Case& c : cases) {
        MemoryBurst burst(100, 25);
        int ended = 0;
        for (const qint64 held : c.held) ended += burst.ended(held) ? 1 : 0;
        EXPECT_EQ(ended, c.ended) << c.name;
    }
}

// Clients one after another leaving replies unsent (slow readers) hold little at once: no freed
// memory is asked back, however many of them there are. A crowd of them at once, then gone: once.
TEST(MemoryBurst, TheLedgerAsksForMemoryAfterABurstOfAllConnectionsNotAfterEachOne) {
    HttpLimits limits;  // a burst from 400 units on, over at 100
    limits.bodyBytesTotal = 3200 * kUnit;
    limits.bodyBytesPerClient = 200 * kUnit;
    const auto ledger = std::make_shared<ConnectionLedger>(limits);
    for (int i = 0; i < 200; ++i) {
        const QString peer = QStringLiteral("10.1.0.%1").arg(i % 50);
        ledger->addUnsent(peer, 300 * kUnit);
        ledger->addUnsent(peer, -300 * kUnit);
    }
    EXPECT_EQ(ledger->memoryReturns(), 0u) << "steady slow readers made the heap be trimmed";
    for (int i = 0; i < 4; ++i) ledger->addUnsent(QStringLiteral("10.1.1.%1").arg(i), 150 * kUnit);
    ASSERT_EQ(ledger->admitBody(QStringLiteral("10.1.2.1"), 150 * kUnit), ConnectionLedger::BodyAdmission::Counted);
    for (int i = 0; i < 4; ++i) ledger->addUnsent(QStringLiteral("10.1.1.%1").arg(i), -150 * kUnit);
    EXPECT_EQ(ledger->memoryReturns(), 0u) << "asked while the burst still held a body";
    ledger->releaseBody(QStringLiteral("10.1.2.1"), 150 * kUnit);
    EXPECT_EQ(ledger->memoryReturns(), 1u) << "a burst of replies and bodies ended without memory asked back";
}

}  // namespace
