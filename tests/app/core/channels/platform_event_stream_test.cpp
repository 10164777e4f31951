// Event streams: events, errors and the end in order; several streams of one channel sharing
// one subscription (one listen, one cancel after the last leaves); refused and unserved
// listens; time limits; streams that go away while a task waits.
#include "core/channels/platform_event_stream.h"
#include "platform/async/task_scope.h"
#include "platform/async/wait_for.h"
#include "runtime/event_channel.h"
#include "tests/support/fake_channel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using Kind = PlatformEventStream::Item::Kind;
using platform::async::waitFor;
using testing::drain;
using testing::FakeEventStream;

// Every stream in this file uses this channel unless the test names another.
const QString kChannel = QStringLiteral("test/events");

TEST(PlatformEventStream, EventsErrorsAndTheEndArriveInOrder) {
    runtime::LocalMessenger messenger;
    FakeEventStream plugin(&messenger, kChannel);
    // The arguments map goes out with the listen, and the fake records it in lastArguments.
    PlatformEventStream stream(&messenger, kChannel, QVariantMap{{"rate", 2}});
    QList<QVariant> signalled;
    // eventReceived fires only for events, not for the error or the end, so it ends with two
    // entries.
    QObject::connect(&stream, &PlatformEventStream::eventReceived,
                     [&signalled](const QVariant& v) { signalled.append(v); });
    drain();
    ASSERT_TRUE(plugin.sink);
    EXPECT_EQ(plugin.lastArguments.toMap().value("rate").toLongLong(), 2);
    plugin.sink->success(1);
    plugin.sink->error("hiccup", "Lost a beat", 5);
    plugin.sink->success(QStringLiteral("two"));
    plugin.sink->endOfStream();

    // Items come out in the order they arrived, and the error between two events keeps its code
    // and details.
    const auto first = waitFor(stream.next(1s));
    EXPECT_EQ(first.kind, Kind::Event);
    EXPECT_EQ(first.value.toLongLong(), 1);
    const auto second = waitFor(stream.next(1s));
    ASSERT_EQ(second.kind, Kind::Error);
    EXPECT_EQ(second.error->code(), QStringLiteral("hiccup"));
    EXPECT_EQ(second.error->details().toLongLong(), 5);
    EXPECT_EQ(waitFor(stream.next(1s)).value.toString(), QStringLiteral("two"));
    EXPECT_EQ(waitFor(stream.next(1s)).kind, Kind::Done);
    EXPECT_TRUE(stream.isDone());
    EXPECT_EQ(signalled.size(), 2);
}

TEST(PlatformEventStream, StreamsOfOneChannelShareOneSubscription) {
    runtime::LocalMessenger messenger;
    FakeEventStream plugin(&messenger, kChannel);
    auto first = std::make_unique<PlatformEventStream>(&messenger, kChannel);
    drain();
    // The second stream joins the subscription that is already open instead of listening again.
    auto second = std::make_unique<PlatformEventStream>(&messenger, kChannel);
    drain();
    EXPECT_EQ(plugin.listens, 1) << "a second listen would have starved the first stream";
    ASSERT_TRUE(plugin.sink);
    plugin.sink->success(10);
    drain();
    // The one event is copied into each stream's own queue.
    EXPECT_EQ(first->queuedCount(), 1);
    EXPECT_EQ(second->queuedCount(), 1);

    first.reset();
    drain();
    // The departing stream takes only its own queue away. The other keeps 10 and then gets 11.
    EXPECT_EQ(plugin.cancels, 0);
    plugin.sink->success(11);
    EXPECT_EQ(waitFor(second->next(1s)).value.toLongLong(), 10);
    EXPECT_EQ(waitFor(second->next(1s)).value.toLongLong(), 11);

    second.reset();
    drain();
    EXPECT_EQ(plugin.cancels, 1) << "the last stream cancels";

    // A later stream starts a fresh subscription.
    PlatformEventStream third(&messenger, kChannel);
    drain();
    EXPECT_EQ(plugin.listens, 2);
    plugin.sink->success(12);
    EXPECT_EQ(waitFor(third.next(1s)).value.toLongLong(), 12);
}

TEST(PlatformEventStream, AnEndedStreamStaysEndedAndANewOneListensAgain) {
    runtime::LocalMessenger messenger;
    FakeEventStream plugin(&messenger, kChannel);
    PlatformEventStream stream(&messenger, kChannel);
    drain();
    // Once the stream has ended, the channel has no open subscription, so a new stream's listen
    // reaches the plug-in again.
    plugin.sink->endOfStream();
    EXPECT_EQ(waitFor(stream.next(1s)).kind, Kind::Done);
    PlatformEventStream again(&messenger, kChannel);
    drain();
    EXPECT_EQ(plugin.listens, 2);
    plugin.sink->success(1);
    EXPECT_EQ(waitFor(again.next(1s)).kind, Kind::Event);
    EXPECT_EQ(stream.queuedCount(), 0) << "the ended stream hears nothing more";
}

TEST(PlatformEventStream, RefusedAndUnservedListensEndTheStream) {
    runtime::LocalMessenger messenger;
    {
        FakeEventStream plugin(&messenger, kChannel);
        // A refused listen gives the plug-in's "denied" error and then Done.
        plugin.refuse = true;
        PlatformEventStream stream(&messenger, kChannel);
        const auto refused = waitFor(stream.next(1s));
        ASSERT_EQ(refused.kind, Kind::Error);
        EXPECT_EQ(refused.error->code(), QStringLiteral("denied"));
        EXPECT_EQ(waitFor(stream.next(1s)).kind, Kind::Done);
    }
    // A channel with no handler gives "unimplemented" and then Done.
    PlatformEventStream unserved(&messenger, QStringLiteral("test/nobody"));
    const auto missing = waitFor(unserved.next(1s));
    ASSERT_EQ(missing.kind, Kind::Error);
    EXPECT_EQ(missing.error->code(), QStringLiteral("unimplemented"));
    EXPECT_EQ(waitFor(unserved.next(1s)).kind, Kind::Done);

    // With a null messenger the stream ends at once after its single error item.
    PlatformEventStream detached(nullptr, kChannel);
    EXPECT_EQ(waitFor(detached.next(1s)).error->code(), QStringLiteral("unimplemented"));
    EXPECT_TRUE(detached.isDone());
}

TEST(PlatformEventStream, NextHonoursItsTimeLimit) {
    runtime::LocalMessenger messenger;
    FakeEventStream plugin(&messenger, kChannel);
    PlatformEventStream stream(&messenger, kChannel);
    // A TimedOut from next's own limit does not end the stream; the later event still arrives.
    EXPECT_EQ(waitFor(stream.next(30ms)).kind, Kind::TimedOut);
    plugin.sink->success(1);
    EXPECT_EQ(waitFor(stream.next(1s)).kind, Kind::Event);
}

// Waits on next with no time limit and records the kind of item it gets.
Task<void> waitForNext(PlatformEventStream* stream, std::optional<Kind>* seen) {
    const PlatformEventStream::Item item = co_await stream->next();
    *seen = item.kind;
}

TEST(PlatformEventStream, AStreamDestroyedWhileATaskWaitsAnswersDone) {
    runtime::LocalMessenger messenger;
    FakeEventStream plugin(&messenger, kChannel);
    auto stream = std::make_unique<PlatformEventStream>(&messenger, kChannel);
    std::optional<Kind> seen;
    TaskScope scope;
    scope.launch(waitForNext(stream.get(), &seen));
    drain();
    EXPECT_FALSE(seen);
    // Destroying the stream must resume the waiting task with Done rather than leave it hanging.
    stream.reset();
    drain();
    EXPECT_EQ(seen, Kind::Done);
}

TEST(PlatformEventStream, AStreamOutlivingItsMessengerEnds) {
    auto messenger = std::make_unique<runtime::LocalMessenger>();
    auto plugin = std::make_unique<FakeEventStream>(messenger.get(), kChannel);
    PlatformEventStream stream(messenger.get(), kChannel);
    drain();
    // Tearing down the plug-in and the messenger ends the stream even though next was never
    // called.
    plugin.reset();
    messenger.reset();
    EXPECT_TRUE(stream.isDone());
}

}  // namespace
}  // namespace korvanta
