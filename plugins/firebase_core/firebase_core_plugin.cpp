// Plug-in on the channel "korvanta/firebase_core" (not configured on this platform).
#include "plugins/firebase_core/firebase_core_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

void FirebaseCorePlugin::registerWith(runtime::PluginRegistrar* registrar) {
    // The registrar takes the plug-in as an owned object, so nothing else here keeps or deletes
    // it.
    registrar->addOwnedObject(new FirebaseCorePlugin(registrar->messenger()));
}

FirebaseCorePlugin::FirebaseCorePlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

// Every method, whatever its name or arguments, gets the same not-configured error answer built
// from kNotConfiguredMessage.
void FirebaseCorePlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyNotConfigured(result, QString::fromLatin1(kNotConfiguredMessage));
}

}  // namespace korvanta::plugins
