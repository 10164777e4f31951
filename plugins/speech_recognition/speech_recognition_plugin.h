// Plug-in on the channel "korvanta/speech_recognition": speech recognition.
// Linux offers no such service to this program yet, so every method answers the error
// "unavailable" and the application's fallbacks run.
#pragma once

#include "plugins/common/channel_plugin.h"
#include "runtime/plugin_registry.h"

namespace korvanta::plugins {

class SpeechRecognitionPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kChannelName[] = "korvanta/speech_recognition";
    static constexpr char kDisplayName[] = "Speech recognition";

    static void registerWith(runtime::PluginRegistrar* registrar);
    explicit SpeechRecognitionPlugin(runtime::BinaryMessenger* messenger,
                                     QObject* parent = nullptr);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;
};

}  // namespace korvanta::plugins
