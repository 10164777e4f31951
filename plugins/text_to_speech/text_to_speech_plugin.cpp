// Plug-in on the channel "korvanta/text_to_speech" (not available on Linux yet).
#include "plugins/text_to_speech/text_to_speech_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

void TextToSpeechPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new TextToSpeechPlugin(registrar->messenger()));
}

TextToSpeechPlugin::TextToSpeechPlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

void TextToSpeechPlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
