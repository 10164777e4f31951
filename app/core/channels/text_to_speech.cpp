// The text-to-speech client.
#include "core/channels/text_to_speech.h"

namespace korvanta {

// isAvailable, setLanguage and speak forward callForBool's task without awaiting it; setRate and
// stop await call and drop the reply.
Task<bool> TextToSpeech::isAvailable() const {
    return callForBool(QStringLiteral("isAvailable"));
}

Task<bool> TextToSpeech::setLanguage(QString language) const {
    const QVariantMap arguments{{QStringLiteral("language"), language}};
    return callForBool(QStringLiteral("setLanguage"), arguments);
}

Task<void> TextToSpeech::setRate(double rate) const {
    // The rate is sent as given, with no clamping to the 0 to 1 range here.
    const QVariantMap arguments{{QStringLiteral("rate"), rate}};
    co_await call(QStringLiteral("setRate"), arguments);
}

Task<bool> TextToSpeech::speak(QString text) const {
    const QVariantMap arguments{{QStringLiteral("text"), text}};
    return callForBool(QStringLiteral("speak"), arguments);
}

Task<void> TextToSpeech::stop() const {
    co_await call(QStringLiteral("stop"));
}

}  // namespace korvanta
