// Plug-in on the channel "korvanta/speech_recognition" (not available on Linux yet).
#include "plugins/speech_recognition/speech_recognition_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

// The plug-in is created with the registrar's messenger and owned by the registrar through
// addOwnedObject.
void SpeechRecognitionPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new SpeechRecognitionPlugin(registrar->messenger()));
}

SpeechRecognitionPlugin::SpeechRecognitionPlugin(runtime::BinaryMessenger* messenger,
                                                 QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

// Whatever the method, every call answers replyUnavailable with kDisplayName, so callers always
// get a reply and can take their fallbacks.
void SpeechRecognitionPlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
