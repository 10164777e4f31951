// The gateway's bound on costly pattern reads, on the wire: a crowd of addresses fills the places
// waiting for a turn, as the first reads of an attack do, and the application's station search
// from an address of its own is neither refused nor kept waiting behind the crowd; the addresses
// the crowd came from get their places back once it has gone. Every client is a loopback address
// of its own (127.x.y.z), as the gateway counts by address.
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/gateway/gateway_config.h"
#include "backend/gateway/rest_service.h"
#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/pattern_reads.h"
#include "tests/backend/raw_clients.h"
#include "tests/support/event_wait.h"

using korvanta::gateway::GatewayConfig;
using korvanta::gateway::RestLimits;
using korvanta::testing::BackendEnv;
using korvanta::testing::HttpResult;
using korvanta::testing::RawConnection;
using korvanta::testing::costlyPatternTarget;
using korvanta::testing::notQueuedBound;
using korvanta::testing::privateLoopback;
using korvanta::testing::stationSearch;
using korvanta::testing::stationSearchTarget;
using korvanta::testing::timeBound;
using korvanta::testing::loadGatewayConfig;

namespace {

// Addresses each keeping `connections` connections with a costly pattern read under way. A read
// answered is followed by another on its connection, so the crowd keeps every place taken; one
// refused or given up is sent again only when `again` (the crowd then keeps taking waiting places
// from itself, and from whoever else it may).
// Each connection's first read goes behind a plain read in the same write: the gateway takes in
// both before it answers the plain one, so once every plain read is answered the whole crowd has
// come (a crowd member still coming after a newcomer would be as new as the newcomer).
class PatternCrowd {
public:
    PatternCrowd(const BackendEnv& env, int addresses, int connections, bool again) : env_(env), again_(again) {
        for (int a = 0; a < addresses; ++a) {
            const QHostAddress source = privateLoopback();
            for (int c = 0; c < connections; ++c) {
                members_.push_back({std::make_unique<RawConnection>(env, source), source});
                RawConnection& conn = *members_.back().conn;
                connected_ = connected_ && conn.connected();
                conn.write(RawConnection::requestBytes("GET", "/rest/v1/stations?select=id&limit=1", conn.host(), env.anonKey, {}, {}) +
                           RawConnection::requestBytes("GET", costlyPatternTarget(c), conn.host(), env.anonKey, {}, {}));
            }
        }
    }
    bool connected() const { return connected_; }
    // Whether every connection's first read has come to the gateway.
    bool allCame() const { return came_ == int(members_.size()); }
    // Reads the answers that came and sends the next reads.
    void keepLoaded() {
        for (Member& m : members_) {
            RawConnection& c = *m.conn;
            if (c.socket().bytesAvailable() == 0 && !c.socket().waitForReadyRead(1)) continue;
            for (HttpResult r = c.readReply(1); r.status != 0; r = c.readReply(1)) {
                if (!m.came) {
                    m.came = true;
                    ++came_;
                    continue;
                }
                const bool refused = r.status == 429 || r.status == 503;
                if (refused) refused_.append(m.source);
                if (!refused || again_) {
                    c.write(RawConnection::requestBytes("GET", costlyPatternTarget(++sent_), c.host(), env_.anonKey, {}, {}));
                }
            }
        }
    }
    // The addresses of the reads refused or given up so far, one entry a read.
    const QList<QHostAddress>& refused() const { return refused_; }
    // Every connection closed: the reads under way and waiting are abandoned.
    void leave() { members_.clear(); }

private:
    struct Member {
        std::unique_ptr<RawConnection> conn;
        QHostAddress source;
        bool came = false;  // its plain read answered
    };
    const BackendEnv& env_;
    const bool again_;
    std::vector<Member> members_;
    QList<QHostAddress> refused_;
    bool connected_ = true;
    int came_ = 0;
    int sent_ = 0;
};

// Sends `count` station searches at once from `source`, each on a connection of its own: the
// statuses that came back.
QList<int> searchesAtOnce(const BackendEnv& env, const QHostAddress& source, int count) {
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (int i = 0; i < count; ++i) {
        conns.push_back(std::make_unique<RawConnection>(env, source));
        conns.back()->write(RawConnection::requestBytes("GET", stationSearchTarget(), conns.back()->host(), env.anonKey, {}, {}));
    }
    QList<int> statuses;
    for (auto& c : conns) statuses << c->readReply(korvanta::test::kEventWaitMs).status;
    return statuses;
}

std::string statusText(const QList<int>& statuses) {
    std::string text;
    for (const int status : statuses) text += std::to_string(status) + ' ';
    return text;
}

class GateTest : public korvanta::testing::BackendTest {};

TEST_F(GateTest, StationSearchGetsInAheadOfACrowdFillingTheWaitingPlaces) {
    GatewayConfig config;
    ASSERT_NO_FATAL_FAILURE(loadGatewayConfig(&config));
    const RestLimits limits;
    const int share = config.patternWaitingPerCaller;
    // More reads than the places running them (a part of the pool) and waiting together.
    const int reads = limits.patternWaiting + config.dbPoolSize + 16;
    qint64 unloaded = 0;
    for (int i = 0; i < 3; ++i) {
        const auto [status, ms] = stationSearch(*env_, privateLoopback());
        EXPECT_EQ(status, 200);
        unloaded = std::max(unloaded, ms);
    }
    struct Crowd {
        const char* name;
        int addresses;
        int connections;
        bool again;
    };
    const QList<Crowd> crowds = {
        {"one read from each of more addresses than there are places", reads, 1, false},
        {"one read from each of twice as many addresses, a read refused sent again", 2 * reads, 1, true},
        {"each address with its whole share waiting", reads / share + 1, share, false},
    };
    for (const Crowd& shape : crowds) {
        PatternCrowd crowd(*env_, shape.addresses, shape.connections, shape.again);
        ASSERT_TRUE(crowd.connected()) << shape.name;
        // The whole crowd has come, and a read refused or given up shows every waiting place taken.
        QDeadlineTimer deadline(timeBound(120000));
        while ((!crowd.allCame() || crowd.refused().isEmpty()) && !deadline.hasExpired()) crowd.keepLoaded();
        ASSERT_TRUE(crowd.allCame()) << shape.name << ": the crowd's reads were not taken in";
        ASSERT_FALSE(crowd.refused().isEmpty()) << shape.name << ": the waiting places never filled";

        // The search runs on a thread of its own (its socket with it) while this one keeps the
        // crowd's reads coming.
        std::atomic<bool> searched{false};
        std::pair<int, qint64> search;
        std::thread searcher([&] {
            search = stationSearch(*env_, privateLoopback());
            searched = true;
        });
        while (!searched) crowd.keepLoaded();
        searcher.join();
        std::printf("station search with the waiting places full (%s): %d in %lld ms (%lld ms alone)\n", shape.name,
                    search.first, search.second, unloaded);
        EXPECT_EQ(search.first, 200) << shape.name << ": the newcomer's search was refused";
        EXPECT_LT(search.second, notQueuedBound(unloaded))
            << shape.name << ": the search waited behind the crowd (" << unloaded << " ms alone)";

        // Once the crowd has gone, addresses that had reads given up may again have their whole
        // share running and waiting: none of their places stayed taken. The crowd's abandoned
        // reads may still hold waiting places for a moment, so a refusal is tried again.
        const QList<QHostAddress> refused = crowd.refused();
        crowd.leave();
        for (const QHostAddress& address : refused.mid(0, 3)) {
            const int whole = limits.patternConcurrencyPerCaller + share;
            QList<int> statuses;
            QDeadlineTimer settle(korvanta::test::kEventWaitMs);
            do {
                statuses = searchesAtOnce(*env_, address, whole);
            } while (statuses.count(200) != whole && statuses.count(429) + statuses.count(503) > 0 && !settle.hasExpired());
            EXPECT_EQ(statuses.count(200), whole) << shape.name << ": " << qPrintable(address.toString())
                                                  << " kept places after its reads had gone: " << statusText(statuses);
        }
    }
}

}  // namespace
