// The broadcast stream: queued in-order delivery, replay of the latest value, cancellation
// that drops already-queued events, the end of a stream and the empty stream.
#include "platform/core/exception.h"
#include "platform/state/stream.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta::platform::state {
namespace {

TEST(Stream, DeliversInOrderOnTheNextTurn) {
    StreamController<int> controller;
    QList<int> got;
    bool done = false;
    // The arguments are data, error and done callbacks; the empty braces give no error callback.
    auto subscription = controller.stream().listen([&](const int& v) { got << v; }, {}, [&] { done = true; });
    controller.add(1);
    controller.add(2);
    EXPECT_TRUE(got.isEmpty()); // never inside add()
    QCoreApplication::processEvents();
    EXPECT_EQ(got, (QList<int>{1, 2}));
    // Closing queues the end after any queued data, and later adds are dropped.
    controller.close();
    controller.add(3); // ignored after the end
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(got, (QList<int>{1, 2}));
    // Once the end is delivered the controller has no listener left.
    EXPECT_FALSE(controller.hasListener());
}

TEST(Stream, ReplaysTheLatestValueToNewListeners) {
    // true turns on replay: a new listener first gets the latest value, "b", not "a", then later
    // values.
    StreamController<QString> controller(true);
    controller.add(QStringLiteral("a"));
    controller.add(QStringLiteral("b"));
    QStringList got;
    auto subscription = controller.stream().listen([&](const QString& v) { got << v; });
    controller.add(QStringLiteral("c"));
    QCoreApplication::processEvents();
    EXPECT_EQ(got, (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(Stream, CancellingDropsQueuedEventsAndErrorsReachOnlyLiveListeners) {
    StreamController<int> controller;
    int kept = 0;
    int cancelled = 0;
    QStringList errors;
    // Only this listener has an error callback; the error arrives as an exception_ptr, and
    // errorText renders it as "Exception: x".
    auto keep = controller.stream().listen([&](const int&) { ++kept; },
                                           [&](std::exception_ptr e) { errors << korvanta::errorText(e); });
    auto drop = std::make_unique<StreamSubscription>(controller.stream().listen([&](const int&) { ++cancelled; }));
    controller.add(1);
    controller.addError(std::make_exception_ptr(korvanta::Exception(QStringLiteral("x"))));
    drop.reset(); // events already queued for it are dropped
    QCoreApplication::processEvents();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Exception: x")});

    // A listener cancelling itself from its own callback is fine.
    StreamSubscription self;
    int calls = 0;
    self = controller.stream().listen([&](const int&) {
        ++calls;
        // Cancelling here drops the already queued 3, so the callback runs once.
        self.cancel();
    });
    controller.add(2);
    controller.add(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(Stream, AnEmptyStreamEndsAtOnceAndAnEndedControllerStillReplays) {
    bool done = false;
    // The empty stream delivers its end in the next turn, with no data.
    auto subscription = Stream<int>::empty().listen([](const int&) {}, {}, [&] { done = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);

    QList<int> got;
    bool ended = false;
    StreamSubscription late;
    {
        // With replay on, the 9 added before listening is still delivered, and the end follows
        // once the controller is destroyed.
        StreamController<int> controller(true);
        controller.add(9);
        late = controller.stream().listen([&](const int& v) { got << v; }, {}, [&] { ended = true; });
    } // the controller goes: the stream ends
    QCoreApplication::processEvents();
    EXPECT_EQ(got, QList<int>{9});
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace korvanta::platform::state
