// Plug-in on the channel "korvanta/connectivity" (not available on Linux yet).
#include "plugins/connectivity/connectivity_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

// The registrar takes ownership of the plug-in, which is built on the registrar's messenger.
void ConnectivityPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new ConnectivityPlugin(registrar->messenger()));
}

ConnectivityPlugin::ConnectivityPlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

void ConnectivityPlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    // Every method, whatever its name or arguments, gets the "unavailable" error naming the
    // service, so the application uses its own fallback.
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
