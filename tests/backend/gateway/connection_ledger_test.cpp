// The body budget of the connection ledger on its own: a full budget makes room for a body by
// cutting the stalest body still being read of whoever holds the most, refuses only a body after
// which its address would hold the most, gives every count back once whichever way a body ends
// (also from many threads at once); and freed memory is asked back after a burst of what the
// connections hold, not after every connection that held something.
#include <gtest/gtest.h>

#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "backend/gateway/http_server.h"
#include "backend/gateway/memory_return.h"

using namespace korvanta::gateway;

namespace {

using Admission = ConnectionLedger::BodyAdmission;

// Bodies are counted in these; the ledger's pace makes a body of 10 of them sent whole fresh for
// longer than anything a test does takes.
constexpr qint64 kUnit = 64 * 1024;

HttpLimits bodyBudget(qint64 total, qint64 perClient) {
    HttpLimits limits;
    limits.bodyBytesTotal = total;
    limits.bodyBytesPerClient = perClient;
    return limits;
}

// A ledger whose cut requests are written down.
struct Ledger {
    explicit Ledger(const HttpLimits& limits) : ledger(std::make_shared<ConnectionLedger>(limits)) {}
    Admission admit(const QString& peer, qint64 bytes, BodyClaim* claim) {
        return ledger->admitBody(peer, bytes, [this](quint64 id) {
            std::lock_guard lock(mutex);
            cuts.push_back(id);
        }, claim);
    }
    std::vector<quint64> takeCuts() {
        std::lock_guard lock(mutex);
        return std::exchange(cuts, {});
    }
    std::shared_ptr<ConnectionLedger> ledger;
    std::mutex mutex;
    std::vector<quint64> cuts;
};

// One body of the crowd: its address, size, and what it did before the newcomer came.
struct Held {
    QString peer;
    qint64 units = 0;
    enum { Stalled, SentLately, ReadWhole } state = Stalled;
};

TEST(BodyBudget, RoomIsTakenFromTheStalestBodyOfTheLargestHolder) {
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"), n = QStringLiteral("n");
    struct Case {
        const char* name;
        std::vector<Held> crowd;  // admitted in this order, each counted
        QString newcomer;
        qint64 units;
        Admission answer;
        std::vector<int> cut;  // indices into crowd
    };
    const std::vector<Case> cases = {
        {"room left: nothing is cut", {{a, 30}, {b, 30}}, n, 10, Admission::Counted, {}},
        {"full: of the largest holder's bodies, the one stalled goes, not the older one sent lately",
         {{a, 20, Held::SentLately}, {a, 20}, {a, 20, Held::SentLately}, {b, 20}, {b, 20}}, n, 5, Admission::Counted, {1}},
        {"full: of stalled bodies alike, the oldest goes", {{b, 30}, {a, 20}, {a, 20}, {a, 20}, {c, 10}}, n, 5,
         Admission::Counted, {1}},
        {"a small holder's body still takes from the largest", {{a, 40}, {a, 20}, {b, 30}, {c, 10}}, c, 5,
         Admission::Counted, {0}},
        {"bodies read whole are not cut: the next largest holder gives",
         {{a, 50, Held::ReadWhole}, {b, 20}, {b, 20}, {c, 10}}, n, 5, Admission::Counted, {1}},
        {"a body larger than any one body takes several, each from whoever holds most by then",
         {{a, 10}, {a, 10}, {a, 10}, {a, 10}, {a, 10}, {a, 10}, {b, 10}, {b, 10}, {b, 10}, {c, 10}}, n, 25,
         Admission::Counted, {0, 1, 2}},
        {"a body after which its address would hold more than anyone is refused, nothing cut",
         {{a, 25}, {b, 25}, {c, 25}, {QStringLiteral("d"), 25}}, n, 30, Admission::ServerFull, {}},
        {"refused when what could be cut is not enough: nothing cut after all",
         {{a, 50, Held::ReadWhole}, {a, 10}, {b, 40, Held::ReadWhole}}, n, 30, Admission::ServerFull, {}},
        {"past the address's own share: refused whatever is free", {{a, 55}}, a, 10, Admission::AddressFull, {}},
    };
    for (const Case& test : cases) {
        Ledger l(bodyBudget(100 * kUnit, 60 * kUnit));
        std::vector<BodyClaim> crowd(test.crowd.size());
        for (size_t i = 0; i < test.crowd.size(); ++i) {
            const Held& h = test.crowd[i];
            ASSERT_EQ(l.admit(h.peer, h.units * kUnit, &crowd[i]), Admission::Counted) << test.name << " #" << i;
        }
        // After every body is counted: one sent lately is fresher than any that sent nothing.
        for (size_t i = 0; i < test.crowd.size(); ++i) {
            if (test.crowd[i].state == Held::SentLately) crowd[i].progress(test.crowd[i].units * kUnit * 3 / 4);
            if (test.crowd[i].state == Held::ReadWhole) crowd[i].finishReading();
        }
        ASSERT_TRUE(l.takeCuts().empty()) << test.name;
        const qint64 before = l.ledger->bodiesTotal();
        BodyClaim newcomer;
        EXPECT_EQ(l.admit(test.newcomer, test.units * kUnit, &newcomer), test.answer) << test.name;
        EXPECT_EQ(bool(newcomer), test.answer == Admission::Counted) << test.name;
        std::vector<int> cut;
        for (const quint64 id : l.takeCuts()) {
            for (size_t i = 0; i < crowd.size(); ++i) {
                if (crowd[i].id() == id) cut.push_back(int(i));
            }
        }
        std::sort(cut.begin(), cut.end());
        EXPECT_EQ(cut, test.cut) << test.name;
        // A refusal leaves everything as it was: the next small body takes from the largest again.
        if (test.answer == Admission::ServerFull) {
            EXPECT_EQ(l.ledger->bodiesTotal(), before) << test.name;
            BodyClaim small;
            EXPECT_EQ(l.admit(QStringLiteral("m"), kUnit, &small), Admission::Counted) << test.name;
            EXPECT_EQ(l.takeCuts().size(), 1u) << test.name << ": the bodies planned for the refused one stayed promised";
        }
        // The cut ones end (their connections answer 503), then everything else: nothing stays counted.
        for (const int i : cut) crowd[size_t(i)].reset();
        newcomer.reset();
        crowd.clear();
        EXPECT_EQ(l.ledger->bodiesTotal(), 0) << test.name;
        for (const QString& peer : {a, b, c, n}) EXPECT_EQ(l.ledger->bodiesOf(peer), 0) << test.name;
    }
}

// A body chosen to make room may be read whole before its connection hears of it: it is then
// answered as usual, counted until then (and never chosen twice), and given back once.
TEST(BodyBudget, ABodyReadWholeBeforeItsCutStaysCountedUntilAnswered) {
    Ledger l(bodyBudget(100 * kUnit, 100 * kUnit));
    BodyClaim big, other, newcomer, next;
    ASSERT_EQ(l.admit(QStringLiteral("a"), 60 * kUnit, &big), Admission::Counted);
    ASSERT_EQ(l.admit(QStringLiteral("b"), 40 * kUnit, &other), Admission::Counted);
    ASSERT_EQ(l.admit(QStringLiteral("n"), kUnit, &newcomer), Admission::Counted);
    ASSERT_EQ(l.takeCuts(), std::vector<quint64>{big.id()});
    big.finishReading();
    EXPECT_TRUE(l.ledger->holdsBody(big.id()));
    EXPECT_EQ(l.ledger->bodiesTotal(), 101 * kUnit);
    // The room it makes is promised: taking it cuts nothing, and the body after that is made
    // room for by another, never by it again.
    ASSERT_EQ(l.admit(QStringLiteral("m"), 59 * kUnit, &next), Admission::Counted);
    EXPECT_TRUE(l.takeCuts().empty());
    BodyClaim last;
    ASSERT_EQ(l.admit(QStringLiteral("p"), kUnit, &last), Admission::Counted);
    EXPECT_EQ(l.takeCuts(), std::vector<quint64>{next.id()});
    const quint64 id = big.id();
    big.reset();
    EXPECT_FALSE(l.ledger->holdsBody(id));
    for (BodyClaim* c : {&other, &newcomer, &next, &last}) c->reset();
    EXPECT_EQ(l.ledger->bodiesTotal(), 0);
}

// Threads admitting bodies of a crowd of addresses into a small budget, reading some whole and
// ending each (answered, refused or cut on request), as connections on several threads do: every
// body asked to go is asked once, and in the end nothing stays counted.
TEST(BodyBudget, BodiesEndingEveryWayOnManyThreadsAreAllGivenBackOnce) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 3000;
    Ledger l(bodyBudget(64 * kUnit, 16 * kUnit));
    // Whose each body is, so that a cut reaches the thread holding it (as it reaches a connection's).
    std::mutex owners;
    std::map<quint64, int> ownerOf;
    std::vector<std::vector<quint64>> cutFor(kThreads);
    // Asked to go before their owner wrote them down (another thread chose them meanwhile).
    std::set<quint64> early;
    std::set<quint64> askedToGo;
    std::atomic<int> askedTwice{0}, counted{0};
    auto admit = [&](int thread, const QString& peer, qint64 bytes, BodyClaim* claim) {
        const Admission a = l.ledger->admitBody(peer, bytes, [&](quint64 id) {
            std::lock_guard lock(owners);
            if (!askedToGo.insert(id).second) ++askedTwice;
            const auto owner = ownerOf.find(id);
            if (owner == ownerOf.end()) {
                early.insert(id);
            } else {
                cutFor[size_t(owner->second)].push_back(id);
            }
        }, claim);
        if (a == Admission::Counted) {
            std::lock_guard lock(owners);
            ownerOf[claim->id()] = thread;
            if (early.erase(claim->id()) > 0) cutFor[size_t(thread)].push_back(claim->id());
        }
        return a;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            QRandomGenerator rng(quint32(7 + t));
            std::map<quint64, BodyClaim> mine;
            auto end = [&](quint64 id) {
                {
                    std::lock_guard lock(owners);
                    ownerOf.erase(id);
                }
                mine.erase(id);
            };
            for (int round = 0; round < kRounds; ++round) {
                std::vector<quint64> cuts;
                {
                    std::lock_guard lock(owners);
                    cuts = std::exchange(cutFor[size_t(t)], {});
                }
                for (const quint64 id : cuts) end(id);
                const int action = int(rng.bounded(10));
                if (action < 5) {
                    BodyClaim claim;
                    const QString peer = QStringLiteral("10.0.0.%1").arg(rng.bounded(12));
                    if (admit(t, peer, qint64(rng.bounded(1, 9)) * kUnit / 2, &claim) == Admission::Counted) {
                        ++counted;
                        const quint64 id = claim.id();
                        mine.emplace(id, std::move(claim));
                    }
                } else if (!mine.empty()) {
                    auto it = std::next(mine.begin(), rng.bounded(int(mine.size())));
                    if (action < 7) {
                        it->second.progress(kUnit);
                    } else if (action < 8) {
                        it->second.finishReading();
                    } else {
                        end(it->first);
                    }
                }
            }
            while (!mine.empty()) end(mine.begin()->first);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_GT(counted.load(), kRounds);
    EXPECT_GT(askedToGo.size(), 0u) << "the budget was never full: the test proves nothing";
    EXPECT_EQ(askedTwice.load(), 0) << "a body was asked to go twice";
    EXPECT_EQ(l.ledger->bodiesTotal(), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(l.ledger->bodiesOf(QStringLiteral("10.0.0.%1").arg(i)), 0);
}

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
    HttpLimits limits = bodyBudget(3200 * kUnit, 200 * kUnit);  // a burst from 400 units on, over at 100
    const auto ledger = std::make_shared<ConnectionLedger>(limits);
    for (int i = 0; i < 200; ++i) {
        const QString peer = QStringLiteral("10.1.0.%1").arg(i % 50);
        ledger->addUnsent(peer, 300 * kUnit);
        ledger->addUnsent(peer, -300 * kUnit);
    }
    EXPECT_EQ(ledger->memoryReturns(), 0u) << "steady slow readers made the heap be trimmed";
    for (int i = 0; i < 4; ++i) ledger->addUnsent(QStringLiteral("10.1.1.%1").arg(i), 150 * kUnit);
    BodyClaim body;
    ASSERT_EQ(ledger->admitBody(QStringLiteral("10.1.2.1"), 150 * kUnit, {}, &body), Admission::Counted);
    for (int i = 0; i < 4; ++i) ledger->addUnsent(QStringLiteral("10.1.1.%1").arg(i), -150 * kUnit);
    EXPECT_EQ(ledger->memoryReturns(), 0u) << "asked while the burst still held a body";
    body.reset();
    EXPECT_EQ(ledger->memoryReturns(), 1u) << "a burst of replies and bodies ended without memory asked back";
}

}  // namespace
