// Plug-in on the channel "korvanta/deep_links" (not available on Linux yet).
#include "plugins/deep_links/deep_links_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

// The registrar takes ownership of the plug-in, which is built on the registrar's messenger.
void DeepLinksPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new DeepLinksPlugin(registrar->messenger()));
}

DeepLinksPlugin::DeepLinksPlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

void DeepLinksPlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    // Every method gets the same "unavailable" error with the service's display name. The call's
    // name and arguments are never read.
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
