// Plug-in on the channel "korvanta/audio_player" (not available on Linux yet).
#include "plugins/audio_player/audio_player_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

void AudioPlayerPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new AudioPlayerPlugin(registrar->messenger()));
}

AudioPlayerPlugin::AudioPlayerPlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

void AudioPlayerPlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
