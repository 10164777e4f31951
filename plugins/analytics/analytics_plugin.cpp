// Plug-in on the channel "korvanta/analytics" (not available on Linux yet).
#include "plugins/analytics/analytics_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

void AnalyticsPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new AnalyticsPlugin(registrar->messenger()));
}

AnalyticsPlugin::AnalyticsPlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

// Neither the method name nor the arguments are read. Any call, an unknown method included, is
// answered through replyUnavailable rather than notImplemented.
void AnalyticsPlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
