// Plug-in on the channel "korvanta/location" (not available on Linux yet).
#include "plugins/location/location_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

void LocationPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new LocationPlugin(registrar->messenger()));
}

LocationPlugin::LocationPlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

void LocationPlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
