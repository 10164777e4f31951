// Plug-in on the channel "korvanta/text_to_speech": text-to-speech.
// Linux offers no such service to this program yet, so every method answers the error
// "unavailable" and the application's fallbacks run.
#pragma once

#include "plugins/common/channel_plugin.h"
#include "runtime/plugin_registry.h"

namespace korvanta::plugins {

class TextToSpeechPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kChannelName[] = "korvanta/text_to_speech";
    static constexpr char kDisplayName[] = "Text-to-speech";

    static void registerWith(runtime::PluginRegistrar* registrar);
    explicit TextToSpeechPlugin(runtime::BinaryMessenger* messenger, QObject* parent = nullptr);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;
};

}  // namespace korvanta::plugins
