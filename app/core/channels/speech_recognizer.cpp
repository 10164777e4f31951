// The speech-recognition client.
#include "core/channels/speech_recognizer.h"

namespace korvanta {

// Durations go as whole milliseconds in qint64, so the 6000 ms default is sent as 6000; the mode
// flag becomes "confirmation" or "dictation".
QVariantMap SpeechListenOptions::toArguments() const {
    return {
        {QStringLiteral("localeId"), localeId},
        {QStringLiteral("listenForMs"), static_cast<qint64>(listenFor.count())},
        {QStringLiteral("pauseForMs"), static_cast<qint64>(pauseFor.count())},
        {QStringLiteral("listenMode"),
         confirmationMode ? QStringLiteral("confirmation") : QStringLiteral("dictation")},
        {QStringLiteral("partialResults"), partialResults},
    };
}

// Two codes count as having no recogniser: "unavailable" and the generic not-implemented code.
bool SpeechRecognizer::isUnavailable(const PlatformException& error) {
    return error.code() == QLatin1String("unavailable") ||
           error.code() == QLatin1String(PlatformException::kUnimplementedCode);
}

Task<bool> SpeechRecognizer::initialize() const {
    // The task is created outside the try, so only a failure while awaiting it is caught; an
    // unavailable recogniser becomes false and any other code is rethrown unchanged.
    Task<bool> request = callForBool(QStringLiteral("initialize"));
    try {
        co_return co_await std::move(request);
    } catch (const PlatformException& error) {
        if (!isUnavailable(error)) {
            throw;
        }
    }
    co_return false;
}

Task<std::optional<QString>> SpeechRecognizer::listenOnce(SpeechListenOptions options) const {
    // Same pattern as initialize(): optionalStringReply maps the reply, and an unavailable
    // recogniser yields std::nullopt instead of an exception.
    Task<QVariant> request = call(QStringLiteral("listen"), options.toArguments());
    try {
        const QVariant reply = co_await std::move(request);
        co_return optionalStringReply(reply, QStringLiteral("listen"));
    } catch (const PlatformException& error) {
        if (!isUnavailable(error)) {
            throw;
        }
    }
    co_return std::nullopt;
}

Task<void> SpeechRecognizer::stop() const {
    // An unavailable recogniser means nothing is listening, so stop completes quietly; the reply
    // is ignored either way.
    Task<QVariant> request = call(QStringLiteral("stop"));
    try {
        co_await std::move(request);
    } catch (const PlatformException& error) {
        if (!isUnavailable(error)) {
            throw;
        }
    }
}

}  // namespace korvanta
