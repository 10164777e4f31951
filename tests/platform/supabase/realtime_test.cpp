// The realtime socket against the recording server acting as a Phoenix endpoint: join payload,
// heartbeat, change delivery, reconnect and rejoin, token updates and leaving.
#include "supabase_test_support.h"
#include "tests/support/event_wait.h"

#include <QJsonArray>
#include <QPointer>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <initializer_list>

namespace korvanta::platform::supabase::testing {
namespace {

using platform::async::waitFor;

// Invalid JSON, or JSON that is not an object, yields an empty object, so the predicates and
// readers below see an empty event and topic for such text instead of failing.
QJsonObject parse(const QString& message) {
    return QJsonDocument::fromJson(message.toUtf8()).object();
}

// QJsonObject keeps its keys sorted, so frames built here come out in alphabetical key order, not
// in the order the client uses for its own frames.
QString frame(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Answers like the realtime service: joins get ids (1000 + index), heartbeats and leaves are
// answered, a leave is followed by phx_close.
struct PhoenixResponder {
    // When false, heartbeats get no reply at all, which the client takes as a dead connection and
    // answers by reconnecting; tests can flip it mid-test because the server holds a reference to
    // this object.
    bool answerHeartbeats = true;
    // When true, every join is answered with an error status and an expired-token reason instead
    // of the bindings.
    bool refuseJoins = false;

    // Called once per text message a client socket sends; each reply echoes the message's topic
    // and ref, which is how the client pairs a reply with the push that caused it.
    void operator()(QWebSocket* peer, const QString& text) const {
        const QJsonObject message = parse(text);
        const QString event = message.value("event").toString();
        const QString topic = message.value("topic").toString();
        const QJsonValue ref = message.value("ref");
        // Captures topic and ref by reference, so it must only be called while this call is
        // running; it wraps status and response into the phx_reply payload shape.
        const auto reply = [&](const QJsonObject& response, const QString& status) {
            peer->sendTextMessage(frame({{"topic", topic},
                                         {"event", "phx_reply"},
                                         {"ref", ref},
                                         {"payload", QJsonObject{{"status", status},
                                                                 {"response", response}}}}));
        };
        // With heartbeats switched off, a heartbeat matches none of the branches below, so nothing
        // is sent back.
        if (event == "heartbeat" && answerHeartbeats) {
            reply({}, "ok");
        } else if (event == "phx_join") {
            if (refuseJoins) {
                reply({{"reason", "InvalidJWTExpiration: Token has expired 300 seconds ago"}},
                      "error");
                // A refused join gets only the error reply, with no bindings and no ids.
                return;
            }
            // Each missing level yields an empty value, so a join without postgres_changes is
            // answered with an empty bindings array.
            QJsonArray changes = message.value("payload")
                                     .toObject()
                                     .value("config")
                                     .toObject()
                                     .value("postgres_changes")
                                     .toArray();
            for (qsizetype i = 0; i < changes.size(); ++i) {
                QJsonObject change = changes.at(i).toObject();
                // Ids are 1000 plus the binding's position: a channel's first binding gets 1000,
                // its second 1001, and so on.
                change.insert("id", 1000 + static_cast<int>(i));
                changes[i] = change;
            }
            reply({{"postgres_changes", changes}}, "ok");
        } else if (event == "phx_leave") {
            reply({}, "ok");
            peer->sendTextMessage(frame({{"topic", topic},
                                         {"event", "phx_close"},
                                         {"ref", QJsonValue::Null},
                                         {"payload", QJsonObject()}}));
        }
    }
};

// The ids array picks which binding of the channel gets the change: 1000 hits a channel's first
// binding, any other number hits none. Record values are sent as text, and the columns list gives
// the types the client converts them with.
QString insertFrame(const QString& topic, int id, const QJsonObject& record) {
    return frame({{"topic", topic},
                  {"event", "postgres_changes"},
                  {"ref", QJsonValue::Null},
                  {"payload",
                   QJsonObject{{"ids", QJsonArray{id}},
                               {"data",
                                QJsonObject{{"schema", "public"},
                                            {"table", "chat_messages"},
                                            {"commit_timestamp", "2025-11-19T00:22:40.877Z"},
                                            {"type", "INSERT"},
                                            {"columns", QJsonArray{QJsonObject{{"name", "id"}, {"type", "uuid"}},
                                                                   QJsonObject{{"name", "likes"}, {"type", "int4"}},
                                                                   QJsonObject{{"name", "hidden"}, {"type", "bool"}}}},
                                            {"record", record},
                                            {"errors", QJsonValue::Null}}}}}});
}

// A client socket is answered by the responder from its first message, because the handler is
// installed before the client starts.
class RealtimeTest : public SupabaseTest {
protected:
    void SetUp() override {
        SupabaseTest::SetUp();
        // std::ref makes the server call this fixture's own responder, so changes to its flags
        // during a test take effect on the live socket.
        server.setWebSocketHandler(std::ref(responder));
        startClient();
    }

    // Index of the first message since `from` with that event (and topic, when given).
    qsizetype waitForEvent(const QString& event, qsizetype from = 0, const QString& topic = {}) {
        // Scans the server's recorded messages from index `from`, waiting up to 5000 ms; the tests
        // treat a negative result as nothing having arrived.
        return server.waitForMessage(
            [&](const QString& text) {
                const QJsonObject message = parse(text);
                // An empty topic matches messages on any topic.
                return message.value("event").toString() == event &&
                       (topic.isEmpty() || message.value("topic").toString() == topic);
            },
            from, 5000);
    }

    // A channel of one room's new messages, heard in `received`, its statuses in `statuses`.
    RealtimeChannel* subscribeRoom(const QString& room) {
        // The wire topic gets a "realtime:" prefix, so room "42" is sent as "realtime:chat:42".
        RealtimeChannel* channel = client->channel("chat:" + room);
        // The filter becomes "room_id=eq.<room>" in the join payload; both callbacks append to
        // fixture lists, so the channel must not outlive the fixture.
        channel
            ->onPostgresChanges(PostgresChangeEvent::Insert, "public", "chat_messages",
                                PostgresChangeFilter{"room_id", room},
                                [this](const QJsonObject& change) { received.append(change); })
            .subscribe([this](RealtimeSubscribeStatus status, const QString&) { statuses.append(status); });
        return channel;
    }

    // Waits until every one of the channels has joined; false when one has not in time.
    static bool joinAll(std::initializer_list<RealtimeChannel*> channels) {
        // qWaitFor keeps the event loop running while it polls, using its default timeout of five
        // seconds.
        return QTest::qWaitFor([channels] {
            return std::all_of(channels.begin(), channels.end(), [](RealtimeChannel* channel) {
                // Only Joined counts, so an errored or still-joining channel makes the whole wait
                // fail once time runs out.
                return channel->state() == RealtimeChannel::State::Joined;
            });
        });
    }

    // The handler installed on the server; its flags start as answer heartbeats and accept joins.
    PhoenixResponder responder;
    // What the test's channels heard: the changes and the subscription statuses, in order.
    QList<QJsonObject> received;
    // Appended in the order the subscribe callbacks fire.
    QList<RealtimeSubscribeStatus> statuses;
};

TEST_F(RealtimeTest, JoinPayloadAndInsertArrivesAsNew) {
    RealtimeChannel* channel = subscribeRoom("42");
    // Searches from the first recorded message, so this finds the channel's only join.
    const qsizetype join = waitForEvent("phx_join");
    ASSERT_GE(join, 0);
    // The socket opens on the realtime path with the anon key and protocol version in its query.
    EXPECT_EQ(server.webSocketTargets().value(0),
              "/realtime/v1/websocket?apikey=" + kAnonKey.toUtf8() + "&vsn=1.0.0");

    const QJsonObject message = parse(server.webSocketMessages().at(join));
    EXPECT_EQ(message.value("topic").toString(), "realtime:chat:42");
    // The join push's ref becomes the channel's join_ref, so in the join frame the two are equal.
    EXPECT_EQ(message.value("ref").toString(), message.value("join_ref").toString());
    EXPECT_FALSE(message.value("ref").toString().isEmpty());
    const QJsonObject expectedPayload{
        {"config",
         QJsonObject{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                     {"presence", QJsonObject{{"key", ""}}},
                     {"postgres_changes",
                      QJsonArray{QJsonObject{{"event", "INSERT"},
                                             {"schema", "public"},
                                             {"table", "chat_messages"},
                                             {"filter", "room_id=eq.42"}}}},
                     {"private", false}}},
        {"access_token", kAnonKey}};
    // QJsonObject equality ignores key order, which is why the raw text is also checked below.
    EXPECT_EQ(message.value("payload").toObject(), expectedPayload);
    // The frame's keys come in the protocol's order.
    EXPECT_TRUE(server.webSocketMessages().at(join).startsWith(
        R"({"topic":"realtime:chat:42","event":"phx_join","payload":)"));

    ASSERT_TRUE(joinAll({channel}));
    EXPECT_EQ(statuses, QList<RealtimeSubscribeStatus>{RealtimeSubscribeStatus::Subscribed});

    // Id 1000 hits the channel's only binding; "5" and "f" arrive as text and are converted by
    // column type.
    server.sendToAll(insertFrame("realtime:chat:42", 1000,
                                 {{"id", "m1"}, {"room_id", "42"}, {"likes", "5"}, {"hidden", "f"}}));
    // Id 777 matches no binding, so this change must be dropped.
    server.sendToAll(insertFrame("realtime:chat:42", 777, {{"id", "other-binding"}}));
    // Same binding id, but another room's topic, so this channel must not hear it.
    server.sendToAll(insertFrame("realtime:chat:43", 1000, {{"id", "other-room"}}));
    // Text that does not parse must be skipped without breaking the socket, as the delivery of m2
    // after it shows.
    server.sendToAll("not json at all");
    server.sendToAll(insertFrame("realtime:chat:42", 1000, {{"id", "m2"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 2; }));
    // A short grace period after two arrivals, so that any wrongly delivered frame would show up
    // as a third entry.
    QTest::qWait(30);
    ASSERT_EQ(received.size(), 2);
    // Each delivered change wraps the converted row under "new", next to eventType and table.
    const QJsonObject row = received.first().value("new").toObject();
    EXPECT_EQ(row.value("id").toString(), "m1");
    EXPECT_EQ(row.value("likes"), QJsonValue(5));     // int4 text → number
    EXPECT_EQ(row.value("hidden"), QJsonValue(false)); // bool "f" → false
    EXPECT_EQ(received.first().value("eventType").toString(), "INSERT");
    EXPECT_EQ(received.first().value("table").toString(), "chat_messages");
    EXPECT_EQ(received.at(1).value("new").toObject().value("id").toString(), "m2");
}

TEST_F(RealtimeTest, ChannelWithoutFilterAndRefusedFilters) {
    RealtimeChannel* posts = client->channel("public:posts");
    // With no filter, the join's binding carries no "filter" key at all.
    posts->onPostgresChanges(PostgresChangeEvent::Insert, "public", "posts", std::nullopt,
                             [&](const QJsonObject& change) { received.append(change); })
        .subscribe();
    const qsizetype join = waitForEvent("phx_join");
    ASSERT_GE(join, 0);
    const QJsonObject change = parse(server.webSocketMessages().at(join))
                                   .value("payload").toObject().value("config").toObject()
                                   .value("postgres_changes").toArray().first().toObject();
    EXPECT_FALSE(change.contains("filter"));
    EXPECT_EQ(parse(server.webSocketMessages().at(join)).value("topic").toString(),
              "realtime:public:posts");

    // A filter value containing a comma and another condition is refused when the binding is
    // added, before any subscribe and without anything being sent.
    RealtimeChannel* bad = client->channel("bad");
    EXPECT_THROW(bad->onPostgresChanges(PostgresChangeEvent::Insert, "public", "t",
                                        PostgresChangeFilter{"room_id", "1,user_id=eq.2"}, {}),
                 FormatException);
}

TEST_F(RealtimeTest, HeartbeatIsSentAndAnUnansweredOneReconnects) {
    subscribeRoom("42");
    // With the 200 ms heartbeat interval from the test options, the first heartbeat comes soon
    // after the socket opens.
    const qsizetype heartbeat = waitForEvent("heartbeat");
    ASSERT_GE(heartbeat, 0);
    const QJsonObject message = parse(server.webSocketMessages().at(heartbeat));
    // The heartbeat goes to the "phoenix" topic with an empty payload and a string ref, and
    // carries no join_ref.
    EXPECT_EQ(server.webSocketMessages().at(heartbeat),
              QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"%1"})")
                  .arg(message.value("ref").toString()));
    // Answered heartbeats keep the one connection.
    ASSERT_GE(waitForEvent("heartbeat", heartbeat + 1), 0);
    EXPECT_EQ(server.webSocketConnectionCount(), 1);

    // From here on heartbeats go unanswered, so the client should give up on the socket and open a
    // new one.
    responder.answerHeartbeats = false;
    const qsizetype before = server.webSocketMessages().size();
    // The connection count is cumulative, so reaching 2 means one reconnect has happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.webSocketConnectionCount() >= 2; }, korvanta::test::kEventWaitMs));
    // Searching only after `before` makes sure this is the rejoin on the new socket, not the first
    // join.
    ASSERT_GE(waitForEvent("phx_join", before, "realtime:chat:42"), 0);
}

TEST_F(RealtimeTest, DroppedSocketReconnectsAndRejoinsEveryChannel) {
    RealtimeChannel* a = subscribeRoom("1");
    RealtimeChannel* b = subscribeRoom("2");
    ASSERT_TRUE(joinAll({a, b}));
    // Both channels share one socket.
    EXPECT_EQ(server.webSocketConnectionCount(), 1);

    const qsizetype before = server.webSocketMessages().size();
    // Closes the sockets from the server side; the client retries after the configured 50 ms and
    // then 100 ms delays.
    server.dropWebSockets();
    // Exactly 2 connections in total: a single reconnect carries both channels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.webSocketConnectionCount() == 2; }));
    ASSERT_GE(waitForEvent("phx_join", before, "realtime:chat:1"), 0);
    ASSERT_GE(waitForEvent("phx_join", before, "realtime:chat:2"), 0);
    ASSERT_TRUE(joinAll({a, b}));
    // Live again after the rejoin.
    server.sendToAll(insertFrame("realtime:chat:2", 1000, {{"id", "after"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.last().value("new").toObject().value("id").toString(), "after");
}

TEST_F(RealtimeTest, TokenUpdatesArePushedToJoinedChannels) {
    RealtimeChannel* channel = subscribeRoom("42");
    ASSERT_TRUE(joinAll({channel}));
    // The join_ref is kept so the later token push can be checked against it.
    const QString joinRef =
        parse(server.webSocketMessages().at(waitForEvent("phx_join"))).value("join_ref").toString();

    const QString token = makeJwt(nowSeconds() + 3600);
    qsizetype before = server.webSocketMessages().size();
    // Signing in should push an access_token message to every joined channel without a rejoin.
    signIn(token, "refresh-1");
    const qsizetype update = waitForEvent("access_token", before);
    ASSERT_GE(update, 0);
    const QJsonObject message = parse(server.webSocketMessages().at(update));
    EXPECT_EQ(message.value("topic").toString(), "realtime:chat:42");
    const QJsonObject expectedPayload{{"access_token", token}};
    EXPECT_EQ(message.value("payload").toObject(), expectedPayload);
    // The token push is tagged with the join_ref of the channel's current join.
    EXPECT_EQ(message.value("join_ref").toString(), joinRef);

    // A rejoin after a reconnect carries the newest token.
    before = server.webSocketMessages().size();
    server.dropWebSockets();
    // The first join after the drop must already carry the signed-in token rather than the anon
    // key.
    const qsizetype rejoin = waitForEvent("phx_join", before);
    ASSERT_GE(rejoin, 0);
    EXPECT_EQ(parse(server.webSocketMessages().at(rejoin))
                  .value("payload").toObject().value("access_token").toString(),
              token);
    ASSERT_TRUE(joinAll({channel}));

    // Signing out hands the channels the anon key again.
    before = server.webSocketMessages().size();
    // Answers the sign-out request with an empty 204.
    server.enqueue(CannedResponse::empty(204));
    waitFor(client->auth().signOut());
    // After sign-out the joined channel gets an access_token push carrying the anon key.
    const qsizetype anon = waitForEvent("access_token", before);
    ASSERT_GE(anon, 0);
    EXPECT_EQ(parse(server.webSocketMessages().at(anon))
                  .value("payload").toObject().value("access_token").toString(),
              kAnonKey);
}

TEST_F(RealtimeTest, RemovingAChannelLeavesItAndStopsItsCallbacks) {
    RealtimeChannel* keep = subscribeRoom("1");
    RealtimeChannel* gone = subscribeRoom("2");
    ASSERT_TRUE(joinAll({keep, gone}));
    // The join_ref of room 2's join, which its leave must repeat.
    const QString joinRef = parse(server.webSocketMessages().at(
                                      waitForEvent("phx_join", 0, "realtime:chat:2")))
                                .value("join_ref").toString();
    // QPointer becomes null once the channel object is destroyed, which shows that removal deletes
    // it.
    QPointer<RealtimeChannel> watch(gone);
    waitFor(client->removeChannel(gone));
    const qsizetype leave = waitForEvent("phx_leave");
    ASSERT_GE(leave, 0);
    const QJsonObject message = parse(server.webSocketMessages().at(leave));
    EXPECT_EQ(message.value("topic").toString(), "realtime:chat:2");
    EXPECT_EQ(message.value("join_ref").toString(), joinRef);
    // A leave carries an empty payload.
    EXPECT_EQ(message.value("payload").toObject(), QJsonObject());
    // The channel object is gone, and only the kept channel remains in the client's list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }));
    EXPECT_EQ(client->realtime().channels().size(), 1);

    // A change for the removed room's topic must reach no callback, while the kept room still gets
    // its change.
    server.sendToAll(insertFrame("realtime:chat:2", 1000, {{"id", "late"}}));
    server.sendToAll(insertFrame("realtime:chat:1", 1000, {{"id", "kept"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    // Grace period, so that a late delivery to the removed channel would show up as a second
    // entry.
    QTest::qWait(30);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().value("new").toObject().value("id").toString(), "kept");

    // The last channel gone: the socket closes and stays closed.
    waitFor(client->removeChannel(keep));
    // Removing the last channel closes the socket.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->realtime().isConnected(); }));
    // 200 ms is longer than both reconnect delays, so a reconnect would have raised the connection
    // count above 1 by now.
    QTest::qWait(200);
    EXPECT_EQ(server.webSocketConnectionCount(), 1);
}

TEST_F(RealtimeTest, RefusedJoinReportsTheReason) {
    // Set before the channel subscribes, so its first and only join is refused.
    responder.refuseJoins = true;
    RealtimeChannel* channel = client->channel("chat:9");
    QString reason;
    channel
        ->onPostgresChanges(PostgresChangeEvent::Insert, "public", "chat_messages", std::nullopt,
                            [](const QJsonObject&) {})
        .subscribe([&](RealtimeSubscribeStatus status, const QString& error) {
            statuses.append(status);
            reason = error;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statuses.isEmpty(); }));
    EXPECT_EQ(statuses.first(), RealtimeSubscribeStatus::ChannelError);
    // The reason comes from the response's "reason" field in the error reply.
    EXPECT_TRUE(reason.contains("InvalidJWTExpiration"));
    // A refused join leaves the channel Errored, not Joined.
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Errored);
}

TEST_F(RealtimeTest, AThrowingCallbackDoesNotCloseTheChannel) {
    int calls = 0;
    RealtimeChannel* channel = client->channel("chat:5");
    channel
        ->onPostgresChanges(PostgresChangeEvent::Insert, "public", "chat_messages", std::nullopt,
                            [&](const QJsonObject&) {
                                ++calls;
                                // The exception must be contained inside the client's delivery:
                                // the second change still arrives and the channel stays Joined.
                                throw FormatException("bad row");
                            })
        .subscribe();
    ASSERT_TRUE(joinAll({channel}));
    server.sendToAll(insertFrame("realtime:chat:5", 1000, {{"id", "1"}}));
    server.sendToAll(insertFrame("realtime:chat:5", 1000, {{"id", "2"}}));
    // Two calls means the first throw did not stop delivery of the second frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 2; }));
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Joined);
}

} // namespace
} // namespace korvanta::platform::supabase::testing
