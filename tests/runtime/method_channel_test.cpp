// Method calls: one MethodResponse per call for every outcome, including broken peers.
#include "runtime/method_channel.h"
#include "tests/support/event_wait.h"

#include <QDate>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvanta::runtime {
namespace {

class MethodChannelTest : public ::testing::Test {
protected:
    // Calls `method` and waits for the one response (failing on none or several).
    MethodResponse call(const MethodChannel& channel, const QString& method,
                        const QVariant& args = {}) {
        // The vector is shared with the callback so it stays alive even if the callback runs after
        // call() has returned on a timeout.
        auto responses = std::make_shared<std::vector<MethodResponse>>();
        // Every response is checked to arrive on the main thread.
        channel.invokeMethod(method, args, [responses](const MethodResponse& r) {
            EXPECT_EQ(QCoreApplication::instance()->thread(), QThread::currentThread());
            responses->push_back(r);
        });
        EXPECT_TRUE(responses->empty()) << "answered inside invokeMethod()";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !responses->empty(); }, korvanta::test::kEventWaitMs));
        // A few more passes of the event loop let a second, wrong response show up before the
        // count is checked.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(1u, responses->size());
        // If nothing arrived, a local "no-answer" error is returned, so callers fail on its
        // content instead of calling front() on an empty vector.
        return responses->empty() ? MethodResponse::error(QStringLiteral("no-answer"))
                                  : responses->front();
    }

    // One messenger is shared by each test. A server channel and a client channel with the same
    // name meet through it.
    LocalMessenger messenger_;
};

TEST_F(MethodChannelTest, AnswersSuccessErrorAndNotImplemented) {
    MethodChannel server(&messenger_, QStringLiteral("test/methods"));
    std::optional<MethodResult> parked;
    server.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        if (call.method == QLatin1String("add")) {
            const QVariantList args = call.arguments.toList();
            // value() gives 0 for a missing argument. Here {2, 40} adds up to 42.
            result.success(args.value(0).toLongLong() + args.value(1).toLongLong());
        } else if (call.method == QLatin1String("fail")) {
            // The details send the call's arguments back inside a map under "why".
            result.error(QStringLiteral("denied"), QStringLiteral("Нельзя"),
                         QVariantMap{{QStringLiteral("why"), call.arguments}});
        } else if (call.method == QLatin1String("nothing")) {
            // A success with no value reaches the client as success with an invalid QVariant.
            result.success();
        } else if (call.method == QLatin1String("twice")) {
            // Only the first of these three answers counts, so the client gets success with value
            // 1.
            result.success(1);
            result.error(QStringLiteral("late"));
            result.notImplemented();
        } else if (call.method == QLatin1String("drop")) {
            // leaves without answering
        } else if (call.method == QLatin1String("park")) {
            // Copying the result keeps the call open after the handler returns.
            parked = result;
        } else {
            result.notImplemented();
        }
    });
    MethodChannel client(&messenger_, QStringLiteral("test/methods"));

    const MethodResponse sum = call(client, QStringLiteral("add"), QVariantList{2, 40});
    ASSERT_TRUE(sum.isSuccess());
    EXPECT_EQ(42, sum.value.toLongLong());

    const MethodResponse fail = call(client, QStringLiteral("fail"), QStringLiteral("x"));
    EXPECT_EQ(MethodResponse::Kind::Error, fail.kind);
    EXPECT_EQ(QStringLiteral("denied"), fail.code);
    EXPECT_EQ(QStringLiteral("Нельзя"), fail.message);
    EXPECT_EQ(QStringLiteral("x"), fail.details.toMap().value(QStringLiteral("why")).toString());

    const MethodResponse nothing = call(client, QStringLiteral("nothing"));
    EXPECT_TRUE(nothing.isSuccess());
    EXPECT_FALSE(nothing.value.isValid());

    const MethodResponse twice = call(client, QStringLiteral("twice"));
    ASSERT_TRUE(twice.isSuccess());
    EXPECT_EQ(1, twice.value.toLongLong());

    EXPECT_EQ(MethodResponse::Kind::NotImplemented, call(client, QStringLiteral("unknown")).kind);
    // A call whose result is dropped without an answer comes back NotImplemented, the same as an
    // unknown method.
    EXPECT_EQ(MethodResponse::Kind::NotImplemented, call(client, QStringLiteral("drop")).kind);

    // A parked result answers when the handler's side gets to it.
    auto responses = std::make_shared<std::vector<MethodResponse>>();
    client.invokeMethod(QStringLiteral("park"), {},
                        [responses](const MethodResponse& r) { responses->push_back(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return parked.has_value(); }, korvanta::test::kEventWaitMs));
    // The short wait shows that nothing arrives while the result is parked.
    QTest::qWait(20);
    EXPECT_TRUE(responses->empty());
    parked->success(QStringLiteral("finally"));
    // Dropping the copy after it has answered adds nothing; responses must still hold exactly one
    // entry.
    parked.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !responses->empty(); }, korvanta::test::kEventWaitMs));
    QTest::qWait(20);
    ASSERT_EQ(1u, responses->size());
    EXPECT_EQ(QStringLiteral("finally"), responses->front().value.toString());
}

TEST_F(MethodChannelTest, ChannelWithoutHandlerIsNotImplemented) {
    MethodChannel client(&messenger_, QStringLiteral("test/nobody"));
    EXPECT_EQ(MethodResponse::Kind::NotImplemented, call(client, QStringLiteral("anything")).kind);

    // Removing a handler restores that.
    MethodChannel server(&messenger_, QStringLiteral("test/nobody"));
    server.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(true); });
    EXPECT_TRUE(call(client, QStringLiteral("anything")).isSuccess());
    // Clearing the handler removes it from the messenger, so the channel is NotImplemented again.
    server.setMethodCallHandler({});
    EXPECT_FALSE(messenger_.hasMessageHandler(QStringLiteral("test/nobody")));
    EXPECT_EQ(MethodResponse::Kind::NotImplemented, call(client, QStringLiteral("anything")).kind);
}

TEST_F(MethodChannelTest, MalformedCallIsAnsweredBadCall) {
    MethodChannel server(&messenger_, QStringLiteral("test/strict"));
    int handled = 0;
    server.setMethodCallHandler([&](const MethodCall&, MethodResult r) {
        ++handled;
        r.success();
    });
    std::vector<std::optional<QByteArray>> replies;
    // Two raw bytes go straight to the messenger, skipping the client's encoder, so the server
    // sees a payload it cannot read as a call.
    messenger_.send(QStringLiteral("test/strict"), QByteArray("\x07\x05", 2),
                    [&](std::optional<QByteArray> reply) { replies.push_back(reply); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !replies.empty(); }, korvanta::test::kEventWaitMs));
    ASSERT_TRUE(replies[0].has_value());
    // The server still replies with an encoded error, and decodeEnvelope turns it back into a
    // MethodResponse. The handler never runs.
    const MethodResponse response = StandardCodec::decodeEnvelope(*replies[0]);
    EXPECT_EQ(QStringLiteral("bad-call"), response.code);
    EXPECT_EQ(0, handled);
}

TEST_F(MethodChannelTest, UndecodableReplyIsReportedBadReply) {
    messenger_.setMessageHandler(QStringLiteral("test/broken"),
                                 [](const QByteArray&, BinaryReply reply) {
                                     // This raw reply must fail to decode on the client side.
                                     reply.send(QByteArray("\x00\x05\x09", 3));
                                 });
    MethodChannel client(&messenger_, QStringLiteral("test/broken"));
    const MethodResponse response = call(client, QStringLiteral("m"));
    EXPECT_EQ(MethodResponse::Kind::Error, response.kind);
    EXPECT_EQ(QStringLiteral("bad-reply"), response.code);
}

TEST_F(MethodChannelTest, ValuesTheCodecCannotCarryStillGetOneAnswer) {
    MethodChannel server(&messenger_, QStringLiteral("test/values"));
    server.setMethodCallHandler([](const MethodCall& call, MethodResult r) {
        // The codec cannot carry a QDate, so a success holding one reaches the client as a
        // "bad-result" error.
        if (call.method == QLatin1String("date"))
            r.success(QDate(2024, 5, 1));
        else
            r.error(QStringLiteral("with-date"), QStringLiteral("m"), QDate(2024, 5, 1));
    });
    MethodChannel client(&messenger_, QStringLiteral("test/values"));

    EXPECT_EQ(QStringLiteral("bad-result"), call(client, QStringLiteral("date")).code);
    const MethodResponse error = call(client, QStringLiteral("error"));
    EXPECT_EQ(QStringLiteral("with-date"), error.code);
    EXPECT_EQ(QStringLiteral("m"), error.message);
    // An error whose details cannot be encoded keeps its code and message but arrives with no
    // details.
    EXPECT_FALSE(error.details.isValid());
    // A call whose arguments the codec cannot carry is answered with "bad-arguments".
    EXPECT_EQ(QStringLiteral("bad-arguments"),
              call(client, QStringLiteral("x"), QVariant(QDate(2024, 5, 1))).code);
}

TEST_F(MethodChannelTest, GoneMessengerAnswersNotImplemented) {
    auto messenger = std::make_unique<LocalMessenger>();
    MethodChannel server(messenger.get(), QStringLiteral("test/gone"));
    server.setMethodCallHandler([](const MethodCall&, MethodResult r) { r.success(true); });
    MethodChannel client(messenger.get(), QStringLiteral("test/gone"));

    // Queued, then the messenger goes away before delivery.
    auto pending = std::make_shared<std::vector<MethodResponse>>();
    client.invokeMethod(QStringLiteral("m"), {},
                        [pending](const MethodResponse& r) { pending->push_back(r); });
    // The messenger is destroyed before the queued call is delivered, so the call is answered
    // NotImplemented, exactly once.
    messenger.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pending->empty(); }, korvanta::test::kEventWaitMs));
    QTest::qWait(20);
    ASSERT_EQ(1u, pending->size());
    EXPECT_EQ(MethodResponse::Kind::NotImplemented, pending->front().kind);

    // Once the messenger is gone, the channel's pointer to it reads null, and later calls are
    // answered NotImplemented.
    EXPECT_EQ(nullptr, client.messenger());
    EXPECT_EQ(MethodResponse::Kind::NotImplemented, call(client, QStringLiteral("m")).kind);
    // Setting a handler when the messenger is gone must be accepted.
    server.setMethodCallHandler([](const MethodCall&, MethodResult) {});  // no crash
}

TEST_F(MethodChannelTest, ResultMayBeAnsweredFromAWorkerThread) {
    MethodChannel server(&messenger_, QStringLiteral("test/worker"));
    std::vector<std::unique_ptr<QThread>> workers;
    server.setMethodCallHandler([&](const MethodCall& call, MethodResult r) {
        // Copies of the call and the result go to a worker QThread that answers from there. call()
        // still checks that the response arrives on the main thread.
        workers.emplace_back(QThread::create([call, r] { r.success(call.arguments); }));
        workers.back()->start();
    });
    MethodChannel client(&messenger_, QStringLiteral("test/worker"));
    const MethodResponse response = call(client, QStringLiteral("m"), QStringLiteral("payload"));
    EXPECT_EQ(QStringLiteral("payload"), response.value.toString());
    // Each worker is waited for before the vector destroys it, because Qt does not allow a QThread
    // to be destroyed while it is still running.
    for (auto& w : workers)
        w->wait();
}

}  // namespace
}  // namespace korvanta::runtime
