// Method calls as tasks: values, error replies and unimplemented calls as PlatformException,
// the runtime's messenger as the default, and a call whose task is destroyed before its reply.
#include "core/channels/platform_channel.h"
#include "core/runtime_context.h"
#include "platform/async/task_scope.h"
#include "platform/async/wait_for.h"
#include "tests/support/fake_channel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::FakeChannel;
using platform::async::waitFor;

// Every test here registers its fake handler on this channel name and calls it.
const QString kChannel = QStringLiteral("test/channel");

// Runs the call to its end and returns the PlatformException it failed with. If the call succeeds,
// it records a test failure and returns an exception coded "none", which no expectation below
// accepts.
PlatformException callExpectingFailure(runtime::BinaryMessenger* messenger, const QString& channel,
                                       const QString& method) {
    try {
        waitFor(callPlatformMethod(messenger, channel, method));
    } catch (const PlatformException& error) {
        return error;
    }
    ADD_FAILURE() << "the call did not fail";
    return PlatformException(QStringLiteral("none"));
}

TEST(PlatformChannel, AnswersTheValueAndSendsTheArguments) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, kChannel);
    // The reply nests a list holding non-ASCII text, to show that maps, lists and Unicode strings
    // come through the messenger whole.
    fake.reply = QVariantMap{{"answer", 42}, {"list", QVariantList{1, "два"}}};
    const QVariant value = waitFor(callPlatformMethod(
        &messenger, kChannel, "compute", QVariantMap{{"x", 1.5}, {"name", "Москва"}}));
    EXPECT_EQ(value.toMap().value("answer").toLongLong(), 42);
    EXPECT_EQ(value.toMap().value("list").toList().value(1).toString(), QStringLiteral("два"));
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].method, QStringLiteral("compute"));
    EXPECT_EQ(fake.calls[0].arguments.toMap().value("name").toString(), QStringLiteral("Москва"));
    EXPECT_EQ(fake.calls[0].arguments.toMap().value("x").toDouble(), 1.5);
}

TEST(PlatformChannel, ErrorRepliesBecomePlatformExceptions) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, kChannel);
    // One handler answers in three ways by method name: an error with details, an error with only
    // a code, and notImplemented for anything else.
    fake.answer = [](const runtime::MethodCall& call, const runtime::MethodResult& result) {
        if (call.method == "withDetails") {
            result.error("denied", "Access denied", QVariantMap{{"pane", "Location"}});
        } else if (call.method == "bare") {
            result.error("failed");
        } else {
            result.notImplemented();
        }
    };
    const PlatformException detailed = callExpectingFailure(&messenger, kChannel, "withDetails");
    EXPECT_EQ(detailed.code(), QStringLiteral("denied"));
    EXPECT_EQ(detailed.message(), QStringLiteral("Access denied"));
    EXPECT_EQ(detailed.details().toMap().value("pane").toString(), QStringLiteral("Location"));
    // toString shows code, message and details, with a map in details written as JSON. errorText
    // on an exception_ptr holding the exception gives the same text.
    EXPECT_EQ(detailed.toString(),
              QStringLiteral("PlatformException(denied, Access denied, {\"pane\":\"Location\"})"));
    EXPECT_EQ(errorText(std::make_exception_ptr(detailed)), detailed.toString());

    const PlatformException bare = callExpectingFailure(&messenger, kChannel, "bare");
    // A missing message and missing details are each printed as null.
    EXPECT_EQ(bare.toString(), QStringLiteral("PlatformException(failed, null, null)"));

    const PlatformException unknown = callExpectingFailure(&messenger, kChannel, "other");
    // A notImplemented reply becomes the code "unimplemented", and its message names both the
    // method and the channel.
    EXPECT_EQ(unknown.code(), QStringLiteral("unimplemented"));
    EXPECT_TRUE(unknown.message().contains("other"));
    EXPECT_TRUE(unknown.message().contains(kChannel));

    // No handler on the channel, and no messenger at all.
    EXPECT_EQ(callExpectingFailure(&messenger, "test/nobody", "ping").code(),
              QStringLiteral("unimplemented"));
    // A null messenger fails with the same code as a channel that has no handler.
    EXPECT_EQ(callExpectingFailure(nullptr, kChannel, "ping").code(),
              QStringLiteral("unimplemented"));
}

TEST(PlatformChannel, DetailsTextForms) {
    EXPECT_EQ(PlatformException::detailsText({}), QStringLiteral("null"));
    EXPECT_EQ(PlatformException::detailsText(QString("text")), QStringLiteral("text"));
    EXPECT_EQ(PlatformException::detailsText(true), QStringLiteral("true"));
    EXPECT_EQ(PlatformException::detailsText(qint64(7)), QStringLiteral("7"));
    EXPECT_EQ(PlatformException::detailsText(QVariantList{1, "a"}), QStringLiteral("[1,\"a\"]"));
    EXPECT_EQ(PlatformException::detailsText(QByteArray(3, 'x')), QStringLiteral("<3 bytes>"));
}

// A minimal AppContext that hands out a given messenger. runApp deletes the root it is given,
// since nothing here shows it.
class FakeContext : public runtime::AppContext {
public:
    explicit FakeContext(runtime::BinaryMessenger* messenger) : messenger_(messenger) {}
    runtime::BinaryMessenger* messenger() override { return messenger_; }
    void runApp(QWidget* root) override { delete root; }

private:
    runtime::BinaryMessenger* messenger_;
};

TEST(PlatformChannel, UsesTheRuntimesMessengerByDefault) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, kChannel);
    fake.reply = QStringLiteral("pong");
    FakeContext context(&messenger);
    // The overload without a messenger reads it from RuntimeContext. The context is cleared right
    // after the call, because it lives only on this test's stack.
    RuntimeContext::set(&context);
    const QVariant value = waitFor(callPlatformMethod(kChannel, "ping"));
    RuntimeContext::set(nullptr);
    EXPECT_EQ(value.toString(), QStringLiteral("pong"));
    // Without a runtime nobody answers.
    try {
        // With no context set, the overload finds no messenger and fails as unimplemented.
        waitFor(callPlatformMethod(kChannel, "ping"));
        ADD_FAILURE() << "answered without a runtime";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("unimplemented"));
    }
}

// Sets *resumed only if the awaited call returns a value. The test never answers in time, so the
// flag shows whether the task was wrongly resumed.
Task<void> callAndRecord(runtime::BinaryMessenger* messenger, bool* resumed) {
    co_await callPlatformMethod(messenger, kChannel, "slow");
    *resumed = true;
}

TEST(PlatformChannel, ACancelledCallIgnoresItsLateReply) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, kChannel);
    // The handler keeps the MethodResult instead of answering, so the reply can be sent after the
    // waiting task is gone.
    std::optional<runtime::MethodResult> held;
    fake.answer = [&held](const runtime::MethodCall&, const runtime::MethodResult& result) {
        held = result;
    };
    bool resumed = false;
    {
        TaskScope scope;
        scope.launch(callAndRecord(&messenger, &resumed));
        // Gives the call up to five event rounds to reach the handler.
        for (int i = 0; i < 5 && !held; ++i) {
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(held.has_value());
    }  // the scope destroys the waiting task
    // Answering after the scope has destroyed the task must neither resume the task nor touch its
    // frame.
    held->success(QStringLiteral("too late"));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(resumed);
}

TEST(PlatformChannel, TheRawResponseTellsTheKindsApart) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, kChannel);
    fake.answer = [](const runtime::MethodCall& call, const runtime::MethodResult& result) {
        if (call.method == "nope") {
            result.notImplemented();
        } else {
            result.success(1);
        }
    };
    // invokePlatformMethod returns the raw response instead of throwing, so a notImplemented reply
    // shows up as a Kind value.
    EXPECT_EQ(waitFor(invokePlatformMethod(&messenger, kChannel, "nope")).kind,
              runtime::MethodResponse::Kind::NotImplemented);
    EXPECT_TRUE(waitFor(invokePlatformMethod(&messenger, kChannel, "yes")).isSuccess());
}

}  // namespace
}  // namespace korvanta
