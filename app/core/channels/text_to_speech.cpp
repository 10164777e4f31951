// The text-to-speech client.
#include "core/channels/text_to_speech.h"

namespace korvanta {

TextToSpeech::TextToSpeech(runtime::BinaryMessenger* messenger)
    : PlatformClient(QString::fromLatin1(kChannelName), messenger) {}

Task<bool> TextToSpeech::isAvailable() const {
    const QVariant reply = co_await call(QStringLiteral("isAvailable"));
    co_return boolReply(reply, QStringLiteral("isAvailable"));
}

Task<bool> TextToSpeech::setLanguage(QString language) const {
    const QVariantMap arguments{{QStringLiteral("language"), language}};
    const QVariant reply = co_await call(QStringLiteral("setLanguage"), arguments);
    co_return boolReply(reply, QStringLiteral("setLanguage"));
}

Task<void> TextToSpeech::setRate(double rate) const {
    const QVariantMap arguments{{QStringLiteral("rate"), rate}};
    co_await call(QStringLiteral("setRate"), arguments);
}

Task<bool> TextToSpeech::speak(QString text) const {
    const QVariantMap arguments{{QStringLiteral("text"), text}};
    const QVariant reply = co_await call(QStringLiteral("speak"), arguments);
    co_return boolReply(reply, QStringLiteral("speak"));
}

Task<void> TextToSpeech::stop() const {
    co_await call(QStringLiteral("stop"));
}

}  // namespace korvanta
