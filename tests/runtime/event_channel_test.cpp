// Event streams: listen, events in order, errors, the end of the stream and cancelling.
#include "runtime/event_channel.h"
#include "tests/support/event_wait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace korvanta::runtime {
namespace {

// What the listening side heard, in order.
struct Heard {
    // Holds the events in the order they arrived. They are compared index by index after the
    // stream ends.
    QVariantList events;
    // An error does not end the stream; events sent after it still arrive here.
    std::vector<MethodResponse> errors;
    // Counts end-of-stream calls. The tests expect one at most.
    int done = 0;

    // The Listener takes three callbacks in this order: event, error and end. Each one captures
    // this.
    EventChannel::Listener listener() {
        return {[this](const QVariant& e) { events.append(e); },
                [this](const MethodResponse& r) { errors.push_back(r); }, [this] { ++done; }};
    }
};

// The stream side: remembers the sink and every listen/cancel.
struct Stream {
    std::shared_ptr<EventSink> sink;
    QVariantList listenArgs;
    int cancels = 0;
    // When this is set, listen is refused with this response and the sink is not kept.
    std::optional<MethodResponse> refuse;

    StreamHandler handler() {
        return {[this](const QVariant& args, std::shared_ptr<EventSink> s)
                    -> std::optional<MethodResponse> {
                    // The arguments are recorded before the refusal check, so refused listens are
                    // recorded too.
                    listenArgs.append(args);
                    if (refuse)
                        return refuse;
                    // Keeping the shared_ptr keeps the sink usable after listen returns, since the
                    // tests send their events through it.
                    sink = std::move(s);
                    return std::nullopt;
                },
                [this](const QVariant&) -> std::optional<MethodResponse> {
                    // The cancel handler only counts cancels and never refuses one.
                    ++cancels;
                    return std::nullopt;
                }};
    }
};

// Ten passes of the event loop drain queued deliveries, so a late or repeated event shows up
// before the assertions run.
void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

class EventChannelTest : public ::testing::Test {
protected:
    // Installing the handler in the constructor means every test starts with a channel that is
    // served.
    EventChannelTest() { channel_.setStreamHandler(stream_.handler()); }

    LocalMessenger messenger_;
    // messenger_ is declared first, so it is built before channel_ and destroyed after it.
    EventChannel channel_{&messenger_, QStringLiteral("test/events")};
    Stream stream_;  // serves channel_
};

TEST_F(EventChannelTest, DeliversEventsErrorsAndTheEndInOrder) {
    Heard heard;
    auto subscription = channel_.listen(QStringLiteral("args"), heard.listener());
    // The sink appears only once the listen request has gone through the event loop to the stream
    // side.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream_.sink != nullptr; }, korvanta::test::kEventWaitMs));
    EXPECT_EQ(QVariantList{QStringLiteral("args")}, stream_.listenArgs);

    stream_.sink->success(1);
    stream_.sink->success(QVariantMap{{QStringLiteral("lat"), 55.75}});
    // The error comes in the middle of the stream, and the event after it must still arrive.
    stream_.sink->error(QStringLiteral("gps-lost"), QStringLiteral("Сигнал потерян"), 3);
    stream_.sink->success(QStringLiteral("после ошибки"));
    // The sink ignores calls after the end, so the result is 3 events, 1 error and done == 1.
    stream_.sink->endOfStream();
    stream_.sink->success(QStringLiteral("after the end"));  // ignored
    stream_.sink->endOfStream();                              // ignored
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.done > 0; }, korvanta::test::kEventWaitMs));
    settle();

    ASSERT_EQ(3, heard.events.size());
    EXPECT_EQ(1, heard.events[0].toLongLong());
    EXPECT_DOUBLE_EQ(55.75, heard.events[1].toMap().value(QStringLiteral("lat")).toDouble());
    EXPECT_EQ(QStringLiteral("после ошибки"), heard.events[2].toString());
    ASSERT_EQ(1u, heard.errors.size());
    EXPECT_EQ(QStringLiteral("gps-lost"), heard.errors[0].code);
    EXPECT_EQ(QStringLiteral("Сигнал потерян"), heard.errors[0].message);
    EXPECT_EQ(3, heard.errors[0].details.toLongLong());
    EXPECT_EQ(1, heard.done);

    // An ended stream is not cancelled when its subscription goes.
    subscription.reset();
    settle();
    EXPECT_EQ(0, stream_.cancels);
    EXPECT_FALSE(messenger_.hasMessageHandler(EventChannel::eventsChannelName(channel_.name())));
    EXPECT_TRUE(messenger_.hasMessageHandler(channel_.name()));
}

TEST_F(EventChannelTest, DestroyingTheSubscriptionCancelsTheStream) {
    Heard heard;
    auto subscription = channel_.listen({}, heard.listener());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream_.sink != nullptr; }, korvanta::test::kEventWaitMs));
    stream_.sink->success(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.events.size() == 1; }, korvanta::test::kEventWaitMs));

    // Event 2 is queued before the subscription goes. It must be discarded, so the listener keeps
    // just one event.
    stream_.sink->success(2);  // queued, must not reach a listener that has gone
    subscription.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream_.cancels == 1; }, korvanta::test::kEventWaitMs));
    stream_.sink->success(3);  // the sink is dead after the cancel
    settle();
    EXPECT_EQ(1, heard.events.size());
    EXPECT_EQ(0, heard.done);
    EXPECT_TRUE(heard.errors.empty());
}

TEST_F(EventChannelTest, RefusedOrUnservedListenIsReportedAsError) {
    // The refusal is set before listen, so the stream side answers with this error and keeps no
    // sink.
    stream_.refuse = MethodResponse::error(QStringLiteral("no-permission"), QStringLiteral("denied"));
    Heard refused;
    auto s1 = channel_.listen({}, refused.listener());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refused.errors.empty(); }, korvanta::test::kEventWaitMs));
    EXPECT_EQ(QStringLiteral("no-permission"), refused.errors[0].code);

    // No stream handler exists on this name, so the listen is answered NotImplemented.
    EventChannel nobody(&messenger_, QStringLiteral("test/nobody"));
    Heard unserved;
    auto s2 = nobody.listen({}, unserved.listener());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !unserved.errors.empty(); }, korvanta::test::kEventWaitMs));
    EXPECT_EQ(MethodResponse::Kind::NotImplemented, unserved.errors[0].kind);

    // With a null messenger, the listen still ends in exactly one error instead of silence.
    EventChannel noMessenger(nullptr, QStringLiteral("test/none"));
    Heard orphan;
    auto s3 = noMessenger.listen({}, orphan.listener());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !orphan.errors.empty(); }, korvanta::test::kEventWaitMs));

    settle();
    // Each failed listen gives exactly one error, no events and no end.
    for (const Heard* h : {&refused, &unserved, &orphan}) {
        EXPECT_EQ(1u, h->errors.size());
        EXPECT_TRUE(h->events.isEmpty());
        EXPECT_EQ(0, h->done);
    }
}

TEST_F(EventChannelTest, NewListenerReplacesTheOldOneWhichCannotCancelIt) {
    Heard first, second;
    auto s1 = channel_.listen(1, first.listener());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream_.sink != nullptr; }, korvanta::test::kEventWaitMs));
    const std::shared_ptr<EventSink> firstSink = stream_.sink;
    // A second listen on the same channel gives the stream side a new sink, and the first sink is
    // replaced.
    auto s2 = channel_.listen(2, second.listener());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream_.sink != firstSink; }, korvanta::test::kEventWaitMs));
    EXPECT_EQ(1, stream_.cancels);  // the stream side stopped the first stream itself

    s1.reset();  // superseded: must not cancel the second stream
    settle();
    EXPECT_EQ(1, stream_.cancels);
    // Events sent through the replaced sink reach neither listener, so second hears only "fresh".
    firstSink->success(QStringLiteral("stale"));
    stream_.sink->success(QStringLiteral("fresh"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.events.isEmpty(); }, korvanta::test::kEventWaitMs));
    settle();
    EXPECT_EQ(QVariantList{QStringLiteral("fresh")}, second.events);
    EXPECT_TRUE(first.events.isEmpty());
}

TEST_F(EventChannelTest, EventsFromAWorkerThreadArriveInOrder) {
    Heard heard;
    auto subscription = channel_.listen({}, heard.listener());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream_.sink != nullptr; }, korvanta::test::kEventWaitMs));
    // The worker gets its own shared copy of the sink. It sends 100 events and the end, which the
    // listener must hear as 0 to 99.
    std::thread worker([sink = stream_.sink] {
        for (int i = 0; i < 100; ++i)
            sink->success(i);
        sink->endOfStream();
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.done == 1; }, korvanta::test::kEventWaitMs));
    ASSERT_EQ(100, heard.events.size());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(i, heard.events[i].toLongLong());
}

TEST_F(EventChannelTest, ListenerMayDropItsSubscriptionFromInsideACallback) {
    std::unique_ptr<EventSubscription> subscription;
    int events = 0;
    // This listener has only an event callback; its error and end callbacks are empty.
    subscription = channel_.listen({}, {[&](const QVariant&) {
                                           ++events;
                                           // The subscription is reset inside the first event, so
                                           // the queued event 2 is never delivered and the stream
                                           // is cancelled once.
                                           subscription.reset();
                                       },
                                       {},
                                       {}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream_.sink != nullptr; }, korvanta::test::kEventWaitMs));
    stream_.sink->success(1);
    stream_.sink->success(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream_.cancels == 1; }, korvanta::test::kEventWaitMs));
    settle();
    EXPECT_EQ(1, events);
}

TEST_F(EventChannelTest, RemovingTheStreamHandlerLeavesTheChannelUnserved) {
    // Clearing the stream handler leaves the channel unserved. The listen is answered
    // NotImplemented and the stream side never gets a sink.
    channel_.setStreamHandler({});
    Heard heard;
    auto subscription = channel_.listen({}, heard.listener());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.errors.empty(); }, korvanta::test::kEventWaitMs));
    EXPECT_EQ(MethodResponse::Kind::NotImplemented, heard.errors[0].kind);
    EXPECT_EQ(nullptr, stream_.sink);
}

}  // namespace
}  // namespace korvanta::runtime
