// SpeechRecognizer: recognition of one spoken phrase through the speech-recognition plug-in
// (channel "korvanta/speech_recognition"). Linux offers no recogniser, so the plug-in answers
// "unavailable": initialize() answers false and listenOnce() answers std::nullopt, which is
// how callers learn to fall back; other failures are thrown as PlatformException.
#pragma once

#include "core/channels/platform_client.h"

#include <chrono>

namespace korvanta {

struct SpeechListenOptions {
    QString localeId = QStringLiteral("ru_RU");
    std::chrono::milliseconds listenFor{6000};
    std::chrono::milliseconds pauseFor{2000};
    bool confirmationMode = true;
    bool partialResults = false;

    QVariantMap toArguments() const;
};

class SpeechRecognizer : public PlatformClientOn<runtime::channels::kSpeechRecognition> {
public:
    using PlatformClientOn::PlatformClientOn;

    // True when a recogniser is available and ready.
    Task<bool> initialize() const;
    // The final recognised phrase, or std::nullopt when recognition is unavailable.
    Task<std::optional<QString>> listenOnce(SpeechListenOptions options = {}) const;
    // Stops listening; nothing to stop is not a failure.
    Task<void> stop() const;

    // Whether a failure means "no recogniser here" (unavailable, not implemented).
    static bool isUnavailable(const PlatformException& error);
};

}  // namespace korvanta
