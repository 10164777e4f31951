// A deferred plug-in: loaded on the first message to one of its channels, answering in order as
// if registered at start, and a plug-in that cannot be loaded answers "no reply" for good.
#include "runtime/deferred_plugin.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace korvanta::runtime {
namespace {

// These are the deferred channels given to the plug-in in the tests. kEvents is its own name,
// checked separately from kMain.
const QString kMain = QStringLiteral("test/echo");
const QString kEvents = QStringLiteral("test/echo/events");
// The fake plug-in also registers this channel outside its deferred list. It is used to see which
// messenger ends up serving it.
const QString kOther = QStringLiteral("test/other");

// What the loaded plug-in does: echoes "<channel>:<message>" on both deferred channels, sets a
// handler on a channel outside the deferred ones, and keeps an object on its registrar.
struct FakeLoader {
    // Counts calls to the loader. The tests use it to show that loading happens once, even when
    // the load fails.
    int loads = 0;
    bool fail = false;
    // QPointer becomes null when its object is deleted, which shows whether the registry destroyed
    // the plug-in's object.
    QPointer<QObject> pluginObject;
    // Records the messages that reached the loaded handlers, in the order they arrived.
    std::vector<QByteArray> handled;

    PluginLoader loader() {
        // The loader captures this, so the FakeLoader must outlive the plug-in that calls it.
        return [this](PluginRegistrar* registrar, QString* error) {
            ++loads;
            // On failure, the loader sets the error and returns false before registering any
            // handler.
            if (fail) {
                *error = QStringLiteral("no such module");
                return false;
            }
            for (const QString& channel : {kMain, kEvents}) {
                // Each handler captures its channel, so a reply reads "<channel>:<message>"; for
                // example, "a" on kMain gives "test/echo:a".
                registrar->messenger()->setMessageHandler(channel, [this, channel](const QByteArray& message, BinaryReply reply) {
                    handled.push_back(message);
                    reply.send(channel.toUtf8() + ':' + message);
                });
            }
            registrar->messenger()->setMessageHandler(kOther, [](const QByteArray&, BinaryReply reply) { reply.send(QByteArray("other")); });
            pluginObject = new QObject;
            // Handing the object to the registrar ties its life to the registry. The third test
            // checks this.
            registrar->addOwnedObject(pluginObject);
            return true;
        };
    }
};

struct Sent {
    std::vector<std::optional<QByteArray>> replies;
    // The callback pushes into replies, so a Sent must outlive the messages it is waiting on.
    void send(LocalMessenger& messenger, const QString& channel, const QByteArray& message) {
        messenger.send(channel, message, [this](std::optional<QByteArray> reply) { replies.push_back(std::move(reply)); });
    }
    // Waits up to 5000 ms for at least count replies. Extra replies are not rejected here.
    bool settle(size_t count) {
        return QTest::qWaitFor([&] { return replies.size() >= count; }, 5000);
    }
};

TEST(DeferredPluginTest, LoadsOnTheFirstMessageAndAnswersEveryMessageInOrder) {
    LocalMessenger messenger;
    FakeLoader fake;
    PluginRegistry registry(&messenger, nullptr);
    DeferredPlugin* plugin =
        DeferredPlugin::registerWith(registry.registrarForPlugin(QStringLiteral("Echo")), {kMain, kEvents}, fake.loader());
    // Before anything is loaded, the deferred plug-in already holds both of its channels, but
    // kOther is still unset.
    EXPECT_TRUE(messenger.hasMessageHandler(kMain));
    EXPECT_TRUE(messenger.hasMessageHandler(kEvents));
    EXPECT_FALSE(messenger.hasMessageHandler(kOther));
    // Running the event loop shows that registration alone never calls the loader.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(fake.loads, 0);
    EXPECT_FALSE(plugin->loaded());

    // Three messages queued before anything is loaded: one load, answers in the order sent.
    Sent sent;
    // All three messages are sent before any event is processed. The first delivery triggers the
    // one load. The other two must wait for it and then reach the real handlers in the order they
    // were sent.
    sent.send(messenger, kEvents, "listen");
    sent.send(messenger, kMain, "a");
    sent.send(messenger, kEvents, "cancel");
    ASSERT_TRUE(sent.settle(3));
    EXPECT_EQ(fake.loads, 1);
    EXPECT_TRUE(plugin->loaded());
    EXPECT_EQ(fake.handled, (std::vector<QByteArray>{"listen", "a", "cancel"}));
    ASSERT_EQ(sent.replies.size(), 3u);
    EXPECT_EQ(sent.replies[0], std::optional<QByteArray>("test/echo/events:listen"));
    EXPECT_EQ(sent.replies[1], std::optional<QByteArray>("test/echo:a"));
    EXPECT_EQ(sent.replies[2], std::optional<QByteArray>("test/echo/events:cancel"));
    EXPECT_TRUE(plugin->handles(kMain));
    EXPECT_TRUE(plugin->handles(kEvents));

    // A channel the plug-in registers beyond its deferred ones is the real messenger's.
    EXPECT_TRUE(messenger.hasMessageHandler(kOther));
    Sent other;
    other.send(messenger, kOther, "x");
    ASSERT_TRUE(other.settle(1));
    EXPECT_EQ(other.replies[0], std::optional<QByteArray>("other"));
    EXPECT_EQ(fake.loads, 1);
}

TEST(DeferredPluginTest, APluginThatCannotBeLoadedAnswersNoReplyAndIsNotTriedAgain) {
    LocalMessenger messenger;
    FakeLoader fake;
    fake.fail = true;
    PluginRegistry registry(&messenger, nullptr);
    DeferredPlugin* plugin =
        DeferredPlugin::registerWith(registry.registrarForPlugin(QStringLiteral("Echo")), {kMain}, fake.loader());
    Sent sent;
    sent.send(messenger, kMain, "a");
    sent.send(messenger, kMain, "b");
    ASSERT_TRUE(sent.settle(2));
    EXPECT_EQ(sent.replies, (std::vector<std::optional<QByteArray>>{std::nullopt, std::nullopt}));
    // Both messages were answered with nullopt, but the loader ran only once, so the failure is
    // remembered.
    EXPECT_EQ(fake.loads, 1);
    EXPECT_FALSE(plugin->loaded());
    EXPECT_FALSE(plugin->handles(kMain));
}

TEST(DeferredPluginTest, TheLoadedPluginGoesWithTheRegistryAndItsChannelsAreReleased) {
    LocalMessenger messenger;
    FakeLoader fake;
    {
        // The registry lives only inside this block, so its destruction can be observed
        // afterwards.
        PluginRegistry registry(&messenger, nullptr);
        DeferredPlugin::registerWith(registry.registrarForPlugin(QStringLiteral("Echo")), {kMain}, fake.loader());
        Sent sent;
        sent.send(messenger, kMain, "a");
        ASSERT_TRUE(sent.settle(1));
        ASSERT_FALSE(fake.pluginObject.isNull());
    }
    // Leaving the block destroyed the registry. The plug-in's owned object is gone and kMain no
    // longer has a handler.
    EXPECT_TRUE(fake.pluginObject.isNull());
    EXPECT_FALSE(messenger.hasMessageHandler(kMain));
}

TEST(DeferredPluginTest, AModuleThatIsMissingOrHasNoEntryIsReportedNotLoaded) {
    QString error;
    LocalMessenger messenger;
    PluginRegistrar registrar(QStringLiteral("Missing"), &messenger, nullptr);
    // moduleLoader returns a PluginLoader, and it is called at once here. For a path that does not
    // exist, it must return false and fill in the error.
    EXPECT_FALSE(DeferredPlugin::moduleLoader(QStringLiteral("/nonexistent/libnothing.so"))(&registrar, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    // A library without the entry point.
    EXPECT_FALSE(DeferredPlugin::moduleLoader(QStringLiteral(KORVANTA_TEST_NO_ENTRY_PATH))(&registrar, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("korvanta_plugin_register"))) << error.toStdString();
    // modulePath maps a bare name to lib<name>.so under lib/korvanta-plugins. Only the end of the
    // path is checked.
    EXPECT_TRUE(DeferredPlugin::modulePath(QStringLiteral("location")).endsWith(QStringLiteral("/lib/korvanta-plugins/liblocation.so")));
}

}  // namespace
}  // namespace korvanta::runtime
