// Plug-in on the channel "korvanta/push_messaging" (not configured on this platform).
#include "plugins/push_messaging/push_messaging_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

// The plug-in is created with the registrar's messenger and handed to the registrar through
// addOwnedObject.
void PushMessagingPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new PushMessagingPlugin(registrar->messenger()));
}

PushMessagingPlugin::PushMessagingPlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

// Every call answers the same way, whatever its method or arguments: replyNotConfigured with
// kNotConfiguredMessage, so no call goes unanswered.
void PushMessagingPlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyNotConfigured(result, QString::fromLatin1(kNotConfiguredMessage));
}

}  // namespace korvanta::plugins
