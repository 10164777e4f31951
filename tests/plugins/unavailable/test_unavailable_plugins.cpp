// The plug-ins Linux has no service for yet answer every method with "unavailable", and the
// push-messaging pair with "not-configured", so the application's fallbacks run; a plug-in that
// is gone leaves no handler behind.
#include "plugins/analytics/analytics_plugin.h"
#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/deep_links/deep_links_plugin.h"
#include "plugins/firebase_core/firebase_core_plugin.h"
#include "plugins/push_messaging/push_messaging_plugin.h"
#include "plugins/share/share_plugin.h"
#include "plugins/speech_recognition/speech_recognition_plugin.h"
#include "plugins/sqlite/sqlite_plugin.h"
#include "tests/plugins/method_call_helper.h"

#include <gtest/gtest.h>

namespace korvanta::plugins {
namespace {

using runtime::MethodResponse;
using testing::callMethod;

// Registers the plug-in through the registry, the way the application does, and checks that any
// method answers with the same error.
template <typename Plugin>
void expectUnavailable(const char* key) {
    // Names the plug-in in failure messages, since one test checks several.
    SCOPED_TRACE(key);
    runtime::LocalMessenger messenger;
    runtime::PluginRegistry registry(&messenger, nullptr);
    Plugin::registerWith(registry.registrarForPlugin(QString::fromLatin1(key)));
    const QString channel = QString::fromLatin1(Plugin::kChannelName);
    // Includes a method of another plug-in and an empty name: the answer does not depend on the
    // method.
    for (const char* method : {"initialize", "getCurrentPosition", ""}) {
        const MethodResponse response =
            callMethod(&messenger, channel, QString::fromLatin1(method),
                       QVariantMap{{QStringLiteral("any"), 1}});
        EXPECT_EQ(response.kind, MethodResponse::Kind::Error);
        EXPECT_EQ(response.code, QStringLiteral("unavailable"));
        // The message is built from the plug-in's display text plus a fixed suffix.
        EXPECT_EQ(response.message, QString::fromLatin1(Plugin::kText) +
                                        QStringLiteral(" is not available on this platform"));
    }
}

TEST(UnavailablePlugins, AnswerEveryMethodWithUnavailable) {
    expectUnavailable<DeepLinksPlugin>("DeepLinksPlugin");
    expectUnavailable<ConnectivityPlugin>("ConnectivityPlugin");
    expectUnavailable<AnalyticsPlugin>("AnalyticsPlugin");
    expectUnavailable<SpeechRecognitionPlugin>("SpeechRecognitionPlugin");
    expectUnavailable<SqlitePlugin>("SqlitePlugin");
}

// Firebase core and push messaging share one messenger, each on its own channel.
TEST(UnavailablePlugins, PushMessagingAnswersNotConfigured) {
    runtime::LocalMessenger messenger;
    FirebaseCorePlugin core(&messenger);
    PushMessagingPlugin push(&messenger);
    for (const auto& [channel, method] :
         std::vector<std::pair<QString, QString>>{{runtime::channels::kFirebaseCore, "initializeCore"},
                                                  {runtime::channels::kPushMessaging, "requestPermission"},
                                                  {runtime::channels::kPushMessaging, "getToken"}}) {
        const MethodResponse response = callMethod(&messenger, channel, method);
        EXPECT_EQ(response.code, QStringLiteral("not-configured")) << method.toStdString();
        // The message must mention the missing configuration, not just carry the code.
        EXPECT_TRUE(response.message.contains(QStringLiteral("not configured")));
    }
}

TEST(UnavailablePlugins, AGonePluginLeavesNoHandler) {
    runtime::LocalMessenger messenger;
    {
        // Constructing the plug-in registers its channel handler.
        SharePlugin plugin(&messenger);
        EXPECT_TRUE(messenger.hasMessageHandler(QString::fromLatin1(runtime::channels::kShare)));
    }
    // Leaving the scope destroyed the plug-in, which removed its handler.
    EXPECT_FALSE(messenger.hasMessageHandler(QString::fromLatin1(runtime::channels::kShare)));
    // With no handler the call answers NotImplemented, as for any unregistered channel.
    EXPECT_EQ(callMethod(&messenger, runtime::channels::kShare, "share").kind,
              MethodResponse::Kind::NotImplemented);
    // The other way round: a plug-in that outlives its messenger is destroyed quietly.
    auto gone = std::make_unique<runtime::LocalMessenger>();
    auto orphan = std::make_unique<SqlitePlugin>(gone.get());
    gone.reset();
    // The messenger is gone before the plug-in; the test passes as long as this destruction does
    // not crash.
    orphan.reset();
}

}  // namespace
}  // namespace korvanta::plugins
