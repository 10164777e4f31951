// A table's subscription budget on the wire, against crowds: anonymous addresses, and signed-in
// users with anonymous addresses, fill chat_messages as the measured attacks did, and still an
// anonymous and a signed-in newcomer join a room and hear its next message, while the channels
// that gave their places are told so. Every way a channel ends (left, joined again, its token
// refused, its socket closed or cut, its place given to another join) gives its count back
// exactly once. Each client comes from a 127.x.y.z address of its own.
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "backend/gateway/gateway_config.h"
#include "tests/backend/raw_clients.h"
#include "tests/backend/realtime_fixture.h"

using korvanta::testing::BackendEnv;
using korvanta::testing::eqSubscriptions;
using korvanta::testing::eventOf;
using korvanta::testing::joinPayload;
using korvanta::testing::kRoomMoscow;
using korvanta::testing::newUuid;
using korvanta::testing::payloadOf;
using korvanta::testing::privateLoopback;
using korvanta::testing::RawRealtime;
using korvanta::testing::RealtimeShareTest;
using korvanta::testing::Session;
using korvanta::testing::spin;
using korvanta::testing::Subscriptions;
using korvanta::testing::timeBound;

namespace {

// The size of the measured attacks: 186 anonymous addresses, or 16 signed-in users and 176 addresses.
constexpr int kCrowdAddresses = 186;
constexpr int kCrowdAddressesBesideUsers = 176;
// What each address of such a crowd beyond the ones taking whole shares joins: a few channels of
// one subscription each.
constexpr int kFewChannels = 10;

const QString kChat = QStringLiteral("chat_messages");
// A table no client of the application subscribes to: its counts are this test's alone.
const QString kQuietTable = QStringLiteral("roadside_poi");

// A crowd of clients, each on sockets of its own address, and every channel they joined with what
// became of it, read from the frames of all their sockets.
class Crowd {
public:
    enum class State { Waiting, Subscribed, Refused, Taken, Ended };
    struct Channel {
        int member = 0;
        size_t socket = 0;
        QString topic;
        int load = 0;
        State state = State::Waiting;
        QString message;  // of the system error that refused it or took its place
    };

    Crowd(const BackendEnv& env, int channelsPerSocket) : env_(env), perSocket_(channelsPerSocket) {}

    // A member with `sockets` sockets from an address of its own, joining with `token` (none:
    // anonymous); -1 when a socket was not accepted.
    int add(int sockets, const QByteArray& token = {}) {
        Member m;
        do {
            m.host = privateLoopback();
        } while (hosts_.contains(m.host.toString()));
        hosts_.insert(m.host.toString());
        m.token = token;
        members_.push_back(std::move(m));
        const int member = int(members_.size()) - 1;
        return reconnect(member, sockets) ? member : -1;
    }
    // Opens `sockets` new sockets for the member; the old ones, and their channels, are gone.
    bool reconnect(int member, int sockets) {
        Member& m = members_[size_t(member)];
        m.sockets.clear();
        for (Channel& c : channels_) {
            if (c.member == member) c.state = State::Ended;
        }
        for (int i = 0; i < sockets; ++i) {
            m.sockets.push_back(std::make_unique<RawRealtime>(env_, m.host));
            if (!m.sockets.back()->accepted(5000)) return false;
        }
        return true;
    }
    int size() const { return int(members_.size()); }
    RawRealtime& socket(int member, size_t socket) { return *members_[size_t(member)].sockets[socket]; }
    size_t sockets(int member) const { return members_[size_t(member)].sockets.size(); }

    // Joins (or joins again) the member's channel number n (from 0; on the socket the per-socket
    // cap puts it on) with `subscriptions`.
    void join(int member, int n, const Subscriptions& subscriptions) {
        Member& m = members_[size_t(member)];
        const size_t socket = size_t(n / perSocket_);
        ASSERT_LT(socket, m.sockets.size()) << "the member has too few sockets for its channels";
        const QString topic = topicOf(n);
        m.sockets[socket]->joinWith(topic, QString::number(n + 1), joinPayload(subscriptions.changes, m.token));
        const QString key = keyOf(member, socket, topic);
        const auto known = index_.constFind(key);
        if (known != index_.cend()) channels_[size_t(*known)].state = State::Ended;  // replaced
        index_.insert(key, int(channels_.size()));
        channels_.push_back(Channel{member, socket, topic, subscriptions.load, State::Waiting, {}});
    }
    static QString topicOf(int n) { return QStringLiteral("realtime:crowd:") + QString::number(n + 1); }

    // Reads what has come on every socket.
    void read() {
        for (size_t member = 0; member < members_.size(); ++member) {
            for (size_t s = 0; s < members_[member].sockets.size(); ++s) {
                for (const QJsonObject& f : members_[member].sockets[s]->drain()) onFrame(int(member), s, f);
            }
        }
    }
    // Reads until every socket has answered a heartbeat sent now: whatever the gateway sent any of
    // them before has been read then.
    bool barrier(int timeoutMs) {
        const QString ref = QStringLiteral("barrier-%1").arg(++barriers_);
        const QByteArray beat = "{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":{},\"ref\":\"" + ref.toUtf8() + "\"}";
        waiting_.clear();
        for (size_t member = 0; member < members_.size(); ++member) {
            for (size_t s = 0; s < members_[member].sockets.size(); ++s) {
                members_[member].sockets[s]->sendText(beat);
                waiting_.insert(keyOf(int(member), s, ref));
            }
        }
        return readUntil([this] { return waiting_.isEmpty(); }, timeoutMs);
    }
    // Reads until no channel waits for the answer to its join; false when some still do then.
    bool settle(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            read();
            if (count(State::Waiting) == 0) return true;
            if (deadline.hasExpired()) return false;
            spin(2);
        }
    }
    // Reads until `done` or the deadline.
    bool readUntil(const std::function<bool()>& done, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            read();
            if (done()) return true;
            if (deadline.hasExpired()) return false;
            spin(2);
        }
    }

    const std::vector<Channel>& channels() const { return channels_; }
    int count(State state) const {
        int n = 0;
        for (const Channel& c : channels_) n += c.state == state ? 1 : 0;
        return n;
    }
    // What the member's subscribed channels hold (-1: all members').
    int held(int member = -1) const {
        int n = 0;
        for (const Channel& c : channels_) {
            if (c.state == State::Subscribed && (member < 0 || c.member == member)) n += c.load;
        }
        return n;
    }
    bool anonymous(int member) const { return members_[size_t(member)].token.isEmpty(); }

private:
    struct Member {
        QHostAddress host;
        QByteArray token;
        std::vector<std::unique_ptr<RawRealtime>> sockets;
    };
    static QString keyOf(int member, size_t socket, const QString& topic) {
        return QString::number(member) + u'\n' + QString::number(socket) + u'\n' + topic;
    }
    void onFrame(int member, size_t socket, const QJsonObject& f) {
        if (f.value(QLatin1String("topic")).toString() == QLatin1String("phoenix")) {
            waiting_.remove(keyOf(member, socket, f.value(QLatin1String("ref")).toString()));
            return;
        }
        const auto known = index_.constFind(keyOf(member, socket, f.value(QLatin1String("topic")).toString()));
        if (known == index_.cend()) return;
        Channel& c = channels_[size_t(*known)];
        const QString event = eventOf(f);
        const QJsonObject payload = payloadOf(f);
        const bool ok = payload.value(QLatin1String("status")).toString() == QLatin1String("ok");
        if (event == QLatin1String("phx_close")) {
            c.state = State::Ended;
        } else if (event == QLatin1String("system")) {
            if (c.state == State::Waiting) c.state = ok ? State::Subscribed : State::Refused;
            else if (c.state == State::Subscribed && !ok) c.state = State::Taken;
            if (!ok) c.message = payload.value(QLatin1String("message")).toString();
        } else if (event == QLatin1String("phx_reply") && c.state == State::Waiting) {
            // A join refused outright; or a join of no subscriptions, answered by its reply alone.
            if (!ok) c.state = State::Refused;
            else if (c.load == 0) c.state = State::Subscribed;
        }
    }

    const BackendEnv& env_;
    const int perSocket_;
    std::deque<Member> members_;
    QSet<QString> hosts_;
    std::vector<Channel> channels_;
    QHash<QString, int> index_;  // per member, socket and topic: its latest channel
    int barriers_ = 0;
    QSet<QString> waiting_;  // per member, socket and the barrier's ref: its heartbeat not yet answered
};

class RealtimeCrowdTest : public RealtimeShareTest {
protected:
    // The channels of an attacking member taking all it can of a table: its share in channels of
    // 100 `eq` subscriptions, one more of them, then channels of one subscription up to its share.
    QList<Subscriptions> wholeShare(const QString& table) const {
        const int share = config_.realtimeSubscriptions.perCaller;
        const Subscriptions big = eqSubscriptions(table, QStringLiteral("id"), 100);
        QList<Subscriptions> plan;
        for (int i = 0; i <= share / big.load; ++i) plan.append(eqSubscriptions(table, QStringLiteral("id"), 100));
        for (int i = 0; i < (share % big.load) / 2; ++i) plan.append(eqSubscriptions(table, QStringLiteral("id"), 1));
        return plan;
    }
    // Channels that hold exactly `amount` of a table: 100 `eq` subscriptions each, then one, then
    // one without a filter (it counts 1).
    static QList<Subscriptions> exactly(const QString& table, int amount) {
        QList<Subscriptions> plan;
        for (; amount >= 200; amount -= 200) plan.append(eqSubscriptions(table, QStringLiteral("id"), 100));
        for (; amount >= 2; amount -= 2) plan.append(eqSubscriptions(table, QStringLiteral("id"), 1));
        if (amount == 1) {
            Subscriptions all;
            all.changes.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("INSERT")},
                                           {QStringLiteral("schema"), QStringLiteral("public")},
                                           {QStringLiteral("table"), table}});
            all.load = 1;
            plan.append(all);
        }
        return plan;
    }
    int socketsFor(qsizetype channels) const {
        return int((channels + config_.realtimeChannelsPerSocket - 1) / config_.realtimeChannelsPerSocket);
    }
    // Adds `count` members, each joining `plan` (one by one, so that the crowd's joins come in the
    // order an attack sends them), with a token of a user of its own when signedIn.
    void addMembers(Crowd& crowd, int count, const QList<Subscriptions>& plan, bool signedIn) {
        const int sockets = socketsFor(plan.size());
        ASSERT_LE(plan.size(), config_.realtimeChannelsPerUser);
        ASSERT_LE(sockets, config_.realtimeSocketsPerUser);
        for (int i = 0; i < count; ++i) {
            const int member = crowd.add(sockets, signedIn ? userToken(newUuid()) : QByteArray());
            ASSERT_GE(member, 0) << "a member of the crowd could not connect";
            for (int n = 0; n < plan.size(); ++n) crowd.join(member, n, plan[n]);
        }
    }
    // The crowd's joins all answered; the channels whose places went to later joins of the crowd
    // were told with the usual system error on their table.
    void expectAnswered(Crowd& crowd, const QString& table) {
        ASSERT_TRUE(crowd.settle(int(timeBound(120000)))) << crowd.count(Crowd::State::Waiting) << " joins got no answer";
        ASSERT_TRUE(crowd.barrier(int(timeBound(30000))));
        for (const Crowd::Channel& c : crowd.channels()) {
            if (c.state != Crowd::State::Taken) continue;
            EXPECT_TRUE(c.message.startsWith(QStringLiteral(
                "Unable to subscribe to changes with given parameters: too many subscriptions to \"%1\"").arg(table)))
                << qPrintable(c.message);
        }
    }
    // An anonymous and a signed-in newcomer join a room and hear its next message.
    void expectNewcomersHearTheRoom(const char* crowdName) {
        const Session author = signIn(QStringLiteral("rt-crowd-author"));
        const Session member = signIn(QStringLiteral("rt-crowd-member"));
        auto anonymous = listen(*env_, kRoomMoscow);
        ASSERT_TRUE(anonymous) << "an anonymous newcomer could not join the room beside " << crowdName;
        auto signedIn = listen(*env_, kRoomMoscow, member.accessToken);
        ASSERT_TRUE(signedIn) << "a signed-in newcomer could not join the room beside " << crowdName;
        const QString text = QStringLiteral("сквозь толпу %1").arg(QRandomGenerator::global()->generate(), 0, 16);
        ASSERT_EQ(say(author, kRoomMoscow, text).status, 200);
        EXPECT_TRUE(heard(*anonymous, text, int(timeBound(10000)))) << "the anonymous newcomer missed the message";
        EXPECT_TRUE(heard(*signedIn, text, int(timeBound(10000)))) << "the signed-in newcomer missed the message";
    }
};

// 186 anonymous addresses: enough of them to take the whole table at their shares, the rest a
// few channels each. They hold no more than the anonymous part of the table, and an anonymous and
// a signed-in newcomer still get in.
TEST_F(RealtimeCrowdTest, ACrowdOfAnonymousAddressesLeavesTheLiveChatToNewcomers) {
    const auto& limits = config_.realtimeSubscriptions;
    const int whole = (limits.perTable + limits.perCaller - 1) / limits.perCaller + 2;
    ASSERT_LT(whole, kCrowdAddresses);
    Crowd crowd(*env_, config_.realtimeChannelsPerSocket);
    addMembers(crowd, whole, wholeShare(kChat), false);
    addMembers(crowd, kCrowdAddresses - whole, exactly(kChat, 2 * kFewChannels), false);
    expectAnswered(crowd, kChat);
    EXPECT_GT(crowd.count(Crowd::State::Taken), 0) << "the crowd never filled the anonymous part";
    EXPECT_LE(crowd.held(), limits.anonymous) << "anonymous callers hold more than their part of the table";
    for (int m = 0; m < crowd.size(); ++m) EXPECT_LE(crowd.held(m), limits.perCaller);

    expectNewcomersHearTheRoom("a crowd of anonymous addresses");
    ASSERT_TRUE(crowd.barrier(int(timeBound(30000))));
    EXPECT_LE(crowd.held(), limits.anonymous);
}

// 16 signed-in users taking their whole shares fill the table; then 176 anonymous addresses join
// a few channels each, taking the places of the users' oldest channels (they hold the most).
// Newcomers, anonymous and signed in, still get in.
TEST_F(RealtimeCrowdTest, SignedInUsersAndACrowdOfAddressesLeaveTheLiveChatToNewcomers) {
    const auto& limits = config_.realtimeSubscriptions;
    const int users = (limits.perTable + limits.perCaller - 1) / limits.perCaller;
    ASSERT_LE(kCrowdAddressesBesideUsers * 2 * kFewChannels, limits.anonymous) << "the addresses would fill their part";
    Crowd crowd(*env_, config_.realtimeChannelsPerSocket);
    addMembers(crowd, users, wholeShare(kChat), true);
    ASSERT_TRUE(crowd.settle(int(timeBound(120000))));
    addMembers(crowd, kCrowdAddressesBesideUsers, exactly(kChat, 2 * kFewChannels), false);
    expectAnswered(crowd, kChat);
    int taken = 0;
    for (const Crowd::Channel& c : crowd.channels()) {
        if (c.state != Crowd::State::Taken) continue;
        ++taken;
        EXPECT_FALSE(crowd.anonymous(c.member)) << "an address gave its place though users held more";
    }
    EXPECT_GT(taken, 0) << "the users never filled the table";
    int anonymous = 0;
    for (int m = 0; m < crowd.size(); ++m) anonymous += crowd.anonymous(m) ? crowd.held(m) : 0;
    EXPECT_EQ(anonymous, kCrowdAddressesBesideUsers * 2 * kFewChannels) << "an address got fewer places than it asked";
    EXPECT_LE(crowd.held(), limits.perTable);

    expectNewcomersHearTheRoom("signed-in users and a crowd of addresses");
    ASSERT_TRUE(crowd.barrier(int(timeBound(30000))));
    EXPECT_LE(crowd.held(), limits.perTable);
}

// Addresses fill the anonymous part of a table exactly; an anonymous newcomer takes the oldest
// channel of one of them. Then every channel ends, each address's by another way: left, joined
// again with nothing, its token refused, its socket closed, its socket cut for a bad frame. What
// they held comes back exactly: the same joins fill the part again to the last place without
// taking anyone's, and the next newcomer takes exactly one channel again.
TEST_F(RealtimeCrowdTest, EveryWayAChannelEndsGivesItsCountBackOnce) {
    const auto& limits = config_.realtimeSubscriptions;
    const int part = qMin(limits.anonymous, limits.perTable);
    const int addresses = (part + limits.perCaller - 1) / limits.perCaller;
    ASSERT_GE(addresses, 5) << "fewer addresses than ways to end a channel";
    QList<QList<Subscriptions>> plans;
    int largest = 0;
    for (int i = 0; i < addresses; ++i) {
        plans.append(exactly(kQuietTable, qMin(limits.perCaller, part - i * limits.perCaller)));
        largest = qMax<int>(largest, plans.last().size());
    }
    const int sockets = socketsFor(largest);
    ASSERT_LE(largest, config_.realtimeChannelsPerUser);
    ASSERT_LE(sockets, config_.realtimeSocketsPerUser);
    Crowd crowd(*env_, config_.realtimeChannelsPerSocket);
    for (int i = 0; i < addresses; ++i) ASSERT_GE(crowd.add(sockets), 0);

    // A join the database refuses holds its count only while its filter is tried.
    Subscriptions unreadable;
    unreadable.changes.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("INSERT")},
                                          {QStringLiteral("schema"), QStringLiteral("public")},
                                          {QStringLiteral("table"), kQuietTable},
                                          {QStringLiteral("filter"), QStringLiteral("id=eq.not-a-uuid")}});
    unreadable.load = 2;
    for (int i = 0; i < addresses; ++i) crowd.join(i, 0, unreadable);
    ASSERT_TRUE(crowd.settle(int(timeBound(30000))));
    ASSERT_EQ(crowd.count(Crowd::State::Refused), addresses);

    const auto fill = [&](const char* round) {
        for (int i = 0; i < addresses; ++i) {
            for (int n = 0; n < plans[i].size(); ++n) crowd.join(i, n, plans[i][n]);
            ASSERT_TRUE(crowd.settle(int(timeBound(60000)))) << round;
        }
        EXPECT_EQ(crowd.count(Crowd::State::Taken), 0) << round << ": a channel gave its place before the part was full";
        EXPECT_EQ(crowd.count(Crowd::State::Refused), 0) << round << ": a join within the part was refused";
        EXPECT_EQ(crowd.held(), part) << round;
    };
    // The next anonymous newcomer's join takes exactly one channel, the oldest of an address
    // holding the most.
    const auto newcomerTakesOne = [&](const char* round) {
        Crowd newcomer(*env_, config_.realtimeChannelsPerSocket);
        ASSERT_EQ(newcomer.add(1), 0);
        newcomer.join(0, 0, eqSubscriptions(kQuietTable, QStringLiteral("id"), 1));
        ASSERT_TRUE(newcomer.settle(int(timeBound(10000))));
        EXPECT_EQ(newcomer.held(), 2) << round << ": the newcomer did not get in";
        ASSERT_TRUE(crowd.barrier(int(timeBound(10000))));
        ASSERT_EQ(crowd.count(Crowd::State::Taken), 1) << round << ": a full part let a newcomer in taking other than one place";
        for (const Crowd::Channel& c : crowd.channels()) {
            if (c.state != Crowd::State::Taken) continue;
            EXPECT_EQ(crowd.held(c.member) + c.load, limits.perCaller) << round << ": the place was not taken from the most";
            EXPECT_EQ(c.topic, Crowd::topicOf(0)) << round << ": the place was not its oldest channel";
        }
    };
    fill("first round");
    newcomerTakesOne("first round");
    // A signed-in newcomer has the rest of the table.
    Crowd signedIn(*env_, config_.realtimeChannelsPerSocket);
    ASSERT_EQ(signedIn.add(1, userToken(newUuid())), 0);
    signedIn.join(0, 0, eqSubscriptions(kQuietTable, QStringLiteral("id"), 1));
    ASSERT_TRUE(signedIn.settle(int(timeBound(10000))));
    EXPECT_EQ(signedIn.held(), 2);
    ASSERT_TRUE(signedIn.reconnect(0, 0));  // its socket closes

    const auto frame = [](const QString& topic, const char* event, const QJsonObject& payload) {
        return QJsonDocument(QJsonObject{{QStringLiteral("topic"), topic},
                                         {QStringLiteral("event"), QString::fromLatin1(event)},
                                         {QStringLiteral("payload"), payload},
                                         {QStringLiteral("ref"), QStringLiteral("end")}})
            .toJson(QJsonDocument::Compact);
    };
    const auto endedOn = [&](int member) {
        return [&crowd, member] {
            for (const Crowd::Channel& c : crowd.channels()) {
                if (c.member == member && c.state != Crowd::State::Ended) return false;
            }
            return true;
        };
    };
    for (int i = 0; i < addresses; ++i) {
        SCOPED_TRACE(testing::Message() << "address " << i);
        const int channels = int(plans[i].size());
        switch (i % 5) {
        case 0:  // leaves each channel
            for (int n = 0; n < channels; ++n) {
                crowd.socket(i, size_t(n / config_.realtimeChannelsPerSocket))
                    .sendText(frame(Crowd::topicOf(n), "phx_leave", {}));
            }
            ASSERT_TRUE(crowd.readUntil(endedOn(i), int(timeBound(10000))));
            break;
        case 1:  // joins each channel again, with nothing
            for (int n = 0; n < channels; ++n) crowd.join(i, n, Subscriptions{});
            ASSERT_TRUE(crowd.settle(int(timeBound(10000))));
            EXPECT_EQ(crowd.held(i), 0);
            break;
        case 2:  // its token for each channel is refused
            for (int n = 0; n < channels; ++n) {
                crowd.socket(i, size_t(n / config_.realtimeChannelsPerSocket))
                    .sendText(frame(Crowd::topicOf(n), "access_token",
                                    {{QStringLiteral("access_token"), QStringLiteral("not-a-token")}}));
            }
            ASSERT_TRUE(crowd.readUntil(endedOn(i), int(timeBound(10000))));
            break;
        case 3:  // closes its sockets
            for (size_t s = 0; s < crowd.sockets(i); ++s) {
                crowd.socket(i, s).sendFrame(0x8, QByteArray("\x03\xe8", 2), true);
                ASSERT_TRUE(crowd.socket(i, s).closedByServer(int(timeBound(5000))));
            }
            ASSERT_TRUE(crowd.reconnect(i, sockets));
            break;
        case 4:  // is cut off for a frame a client must not send (unmasked)
            for (size_t s = 0; s < crowd.sockets(i); ++s) {
                crowd.socket(i, s).sendFrame(0x1, R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"})", false);
                ASSERT_TRUE(crowd.socket(i, s).closedByServer(int(timeBound(5000))));
            }
            ASSERT_TRUE(crowd.reconnect(i, sockets));
            break;
        }
    }
    fill("second round");
    newcomerTakesOne("second round");
}

}  // namespace
