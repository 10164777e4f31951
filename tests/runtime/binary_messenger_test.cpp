// The messenger's promise: every message answered exactly once, on the main thread, never
// inside send(), whatever the handler (or its absence) does.
#include "runtime/binary_messenger.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace korvanta::runtime {
namespace {

// Records every answer to one message and the thread it arrived on.
struct Answers {
    // Each answer delivered adds one entry. The tests assert the size, so a repeated answer shows
    // up as a second entry.
    std::vector<std::optional<QByteArray>> replies;
    // This runs alongside replies: threads[i] is the thread that delivered replies[i].
    std::vector<QThread*> threads;

    // The callback captures this, so the Answers object must outlive every send still waiting on
    // it.
    BinaryReplyCallback callback() {
        return [this](std::optional<QByteArray> reply) {
            replies.push_back(std::move(reply));
            threads.push_back(QThread::currentThread());
        };
    }
    // Returns true if a first answer arrived within the timeout. It does not check how many
    // answers came; callers assert the count afterwards.
    bool settle(int timeoutMs = korvanta::test::kEventWaitMs) {
        // qWaitFor keeps spinning the event loop, and that is what lets queued deliveries run on
        // this thread.
        const bool got = QTest::qWaitFor([&] { return !replies.empty(); }, timeoutMs);
        // Give a wrongly repeated answer the chance to show up.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return got;
    }
};

// This is the thread that owns the application object. Every handler run and every answer is
// compared against it.
QThread* mainThread() {
    return QCoreApplication::instance()->thread();
}

// A sent message only waits in a queue. The handler and its answer both come later, while settle()
// runs the event loop.
TEST(BinaryMessengerTest, HandlerRunsLaterOnMainThreadAndItsAnswerArrivesOnce) {
    LocalMessenger messenger;
    int calls = 0;
    QByteArray seen;
    messenger.setMessageHandler(QStringLiteral("echo"),
                                [&](const QByteArray& message, BinaryReply reply) {
                                    ++calls;
                                    seen = message;
                                    EXPECT_EQ(mainThread(), QThread::currentThread());
                                    reply.send(message + "!");
                                });
    EXPECT_TRUE(messenger.hasMessageHandler(QStringLiteral("echo")));

    Answers answers;
    messenger.send(QStringLiteral("echo"), "hi", answers.callback());
    EXPECT_EQ(0, calls) << "the handler must not run inside send()";
    EXPECT_TRUE(answers.replies.empty());

    ASSERT_TRUE(answers.settle());
    EXPECT_EQ(1, calls);
    EXPECT_EQ(QByteArray("hi"), seen);
    ASSERT_EQ(1u, answers.replies.size());
    // The handler appends "!" to the message it receives, so "hi" comes back as "hi!".
    EXPECT_EQ(QByteArray("hi!"), answers.replies[0]);
    EXPECT_EQ(mainThread(), answers.threads[0]);
}

// There are four ways a message can go unanswered: no handler on the channel, a handler that drops
// its reply, a handler that throws, and a handler that keeps a copy. The first three must each
// give exactly one nullopt on the main thread.
TEST(BinaryMessengerTest, EveryWayOfNotAnsweringGivesOneNoReply) {
    LocalMessenger messenger;
    std::optional<BinaryReply> kept;
    messenger.setMessageHandler(QStringLiteral("drops"), [](const QByteArray&, BinaryReply) {});
    messenger.setMessageHandler(QStringLiteral("throws"), [](const QByteArray&, BinaryReply) {
        // The test expects the messenger to stop this exception from reaching the event loop and
        // to answer the message with nullopt.
        throw std::runtime_error("handler failure");
    });
    messenger.setMessageHandler(QStringLiteral("keeps"),
                                [&](const QByteArray&, BinaryReply reply) { kept = reply; });

    Answers none, drops, throws, keeps;
    messenger.send(QStringLiteral("nobody"), "x", none.callback());
    messenger.send(QStringLiteral("drops"), "x", drops.callback());
    messenger.send(QStringLiteral("throws"), "x", throws.callback());
    messenger.send(QStringLiteral("keeps"), "x", keeps.callback());
    ASSERT_TRUE(none.settle());
    ASSERT_TRUE(drops.settle());
    ASSERT_TRUE(throws.settle());
    for (Answers* a : {&none, &drops, &throws}) {
        ASSERT_EQ(1u, a->replies.size());
        EXPECT_FALSE(a->replies[0].has_value());
        EXPECT_EQ(mainThread(), a->threads[0]);
    }

    // The kept reply is still open; letting go of it is the answer.
    EXPECT_TRUE(keeps.replies.empty());
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->answered());
    // Dropping the last copy of an unanswered reply is what sends the nullopt, so keeps can only
    // settle after this line.
    kept.reset();
    ASSERT_TRUE(keeps.settle());
    ASSERT_EQ(1u, keeps.replies.size());
    EXPECT_FALSE(keeps.replies[0].has_value());
}

TEST(BinaryMessengerTest, SecondAnswerIsIgnored) {
    LocalMessenger messenger;
    messenger.setMessageHandler(QStringLiteral("twice"), [](const QByteArray&, BinaryReply reply) {
        // The copy shares answered state with reply. Once reply has sent, copy.answered() is true,
        // and later sends through either copy are dropped.
        BinaryReply copy = reply;
        reply.send(QByteArray("first"));
        EXPECT_TRUE(copy.answered());
        copy.send(QByteArray("second"));
        reply.send(std::nullopt);
    });
    Answers answers;
    messenger.send(QStringLiteral("twice"), "x", answers.callback());
    ASSERT_TRUE(answers.settle());
    ASSERT_EQ(1u, answers.replies.size());
    // Only the first payload arrives. The "second" send and the nullopt send never reach the
    // callback.
    EXPECT_EQ(QByteArray("first"), answers.replies[0]);
}

TEST(BinaryMessengerTest, AnswerLaterFromAnotherThreadArrivesOnMainThread) {
    LocalMessenger messenger;
    std::thread worker;
    messenger.setMessageHandler(QStringLiteral("async"), [&](const QByteArray& m, BinaryReply reply) {
        // The reply is copied into the worker and sent from that thread. The messenger must still
        // deliver the answer on the main thread.
        worker = std::thread([m, reply] { reply.send(m + " done"); });
    });
    Answers answers;
    messenger.send(QStringLiteral("async"), "job", answers.callback());
    ASSERT_TRUE(answers.settle());
    // The test waits for the answer before joining, since the worker sends on its own. The join is
    // needed so the joinable std::thread is not destroyed.
    worker.join();
    ASSERT_EQ(1u, answers.replies.size());
    EXPECT_EQ(QByteArray("job done"), answers.replies[0]);
    EXPECT_EQ(mainThread(), answers.threads[0]);
}

TEST(BinaryMessengerTest, SendFromWorkerThreadIsHandledAndAnsweredOnMainThread) {
    LocalMessenger messenger;
    std::vector<QThread*> handlerThreads;
    messenger.setMessageHandler(QStringLiteral("ping"), [&](const QByteArray&, BinaryReply reply) {
        handlerThreads.push_back(QThread::currentThread());
        reply.send(QByteArray("pong"));
    });
    constexpr int kSends = 50;
    std::vector<Answers> answers(kSends);
    // All 50 sends, and the callbacks they carry, are made on the worker thread. The answers
    // vector was sized beforehand and never grows, so the captured Answers addresses stay fixed.
    std::thread worker([&] {
        for (Answers& a : answers)
            messenger.send(QStringLiteral("ping"), "x", a.callback());
    });
    // After the join, every send has been made before the main thread processes any event.
    // Delivery therefore depends on the queued messages waiting until then.
    worker.join();
    // The test waits on handler runs rather than answers, because each answer is checked one by
    // one below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handlerThreads.size() == kSends; }, korvanta::test::kEventWaitMs));
    for (Answers& a : answers) {
        ASSERT_TRUE(a.settle());
        ASSERT_EQ(1u, a.replies.size());
        EXPECT_EQ(QByteArray("pong"), a.replies[0]);
        EXPECT_EQ(mainThread(), a.threads[0]);
    }
    for (QThread* t : handlerThreads)
        EXPECT_EQ(mainThread(), t);
}

// The handler would answer "late", but it must never run for these messages.
TEST(BinaryMessengerTest, DestroyedMessengerAnswersPendingMessagesOnceWithNoReply) {
    auto messenger = std::make_unique<LocalMessenger>();
    int handled = 0;
    messenger->setMessageHandler(QStringLiteral("c"), [&](const QByteArray&, BinaryReply reply) {
        ++handled;
        reply.send(QByteArray("late"));
    });
    std::vector<Answers> answers(3);
    for (Answers& a : answers)
        messenger->send(QStringLiteral("c"), "x", a.callback());
    // A message with no callback is also pending. It has to be discarded quietly when the
    // messenger goes.
    messenger->send(QStringLiteral("c"), "no callback");
    // The messenger is destroyed before the event loop runs, so no message is delivered. Each of
    // the three callbacks gets nullopt and handled stays 0.
    messenger.reset();

    for (Answers& a : answers) {
        ASSERT_TRUE(a.settle());
        ASSERT_EQ(1u, a.replies.size());
        EXPECT_FALSE(a.replies[0].has_value());
        EXPECT_EQ(mainThread(), a.threads[0]);
    }
    EXPECT_EQ(0, handled);
}

TEST(BinaryMessengerTest, HandlerMayReplaceOrRemoveItselfWhileRunning) {
    LocalMessenger messenger;
    const QString channel = QStringLiteral("self");
    int firstCalls = 0;
    messenger.setMessageHandler(channel, [&](const QByteArray&, BinaryReply reply) {
        ++firstCalls;
        // The handler removes itself while it is running, so the messenger has to keep the running
        // lambda alive until it returns.
        messenger.setMessageHandler(channel, {});
        reply.send(QByteArray("removed myself"));  // captured state still valid
    });
    Answers a1, a2;
    messenger.send(channel, "1", a1.callback());
    // This message is queued while the handler is still set, but it is delivered after the
    // removal. It finds no handler and is answered with nullopt.
    messenger.send(channel, "2", a2.callback());
    ASSERT_TRUE(a1.settle());
    ASSERT_TRUE(a2.settle());
    EXPECT_EQ(1, firstCalls);
    EXPECT_EQ(QByteArray("removed myself"), a1.replies.at(0));
    EXPECT_FALSE(a2.replies.at(0).has_value());
    EXPECT_FALSE(messenger.hasMessageHandler(channel));
}

TEST(BinaryMessengerTest, MessagesAreDeliveredInOrder) {
    LocalMessenger messenger;
    QList<QByteArray> seen;
    messenger.setMessageHandler(QStringLiteral("seq"),
                                [&](const QByteArray& m, BinaryReply) { seen.append(m); });
    for (int i = 0; i < 20; ++i)
        messenger.send(QStringLiteral("seq"), QByteArray::number(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 20; }, korvanta::test::kEventWaitMs));
    // For each i, seen[i] must be the decimal text of i, for example seen[7] == "7".
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(QByteArray::number(i), seen[i]);
}

}  // namespace
}  // namespace korvanta::runtime
