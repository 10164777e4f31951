// Plug-in on the channel "korvanta/speech_recognition": speech recognition.
// Linux offers no such service to this program yet, so every method answers the
// error "unavailable" and the application's fallbacks run.
#pragma once

#include "plugins/common/unavailable_service_plugin.h"

namespace korvanta::plugins {

using SpeechRecognitionPlugin =
    UnavailablePlugin<runtime::channels::kSpeechRecognition, "Speech recognition">;

}  // namespace korvanta::plugins
