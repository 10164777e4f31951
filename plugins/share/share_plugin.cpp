// Plug-in on the channel "korvanta/share" (not available on Linux yet).
#include "plugins/share/share_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

void SharePlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new SharePlugin(registrar->messenger()));
}

SharePlugin::SharePlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

void SharePlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
