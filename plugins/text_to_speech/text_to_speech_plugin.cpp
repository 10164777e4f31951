// Plug-in on the channel "korvanta/text_to_speech".
#include "plugins/text_to_speech/text_to_speech_plugin.h"

#include "plugins/common/plugin_replies.h"

#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvanta::plugins {

namespace {

// Length cap checked before the pattern runs, so a 36-character string is refused even when it
// fits the pattern.
constexpr int kMaxLanguageLength = 35;

// "ru", "ru-RU", "ru_RU", "zh-Hant-TW": letters, then subtags of letters and digits.
bool isLanguageTag(const QString& tag) {
    // Built once and reused: two or three letters, then any number of subtags of 1 to 8 letters or
    // digits, each after '-' or '_'. "zh-Hant-TW" passes as "zh", "-Hant", "-TW"; "r" and "ru-"
    // fail.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{1,8})*$"));
    return tag.size() <= kMaxLanguageLength && pattern.match(tag).hasMatch();
}

}  // namespace

void TextToSpeechPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new TextToSpeechPlugin(registrar->messenger()));
}

TextToSpeechPlugin::TextToSpeechPlugin(runtime::BinaryMessenger* messenger, EngineFactory factory,
                                       QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(runtime::channels::kTextToSpeech), parent),
      factory_(std::move(factory)) {
    // An empty factory becomes one that builds the real engine; engine() passes `this` as its
    // owner, so the plug-in owns it.
    if (!factory_) {
        factory_ = [](QObject* owner) -> SpeechEngine* { return new QtSpeechEngine(owner); };
    }
}

TextToSpeechPlugin::~TextToSpeechPlugin() {
    // A caller waiting for its utterance hears that it was cut short.
    answerPending(false);
}

// Maps the channel's 0..1 onto Qt's -1..1: 0 gives -1, 0.5 gives 0, 1 gives 1; anything outside is
// clamped, so 2 gives 3 and then 1.
double TextToSpeechPlugin::qtRate(double rate) {
    return std::clamp((rate - 0.5) * 2.0, -1.0, 1.0);
}

SpeechEngine* TextToSpeechPlugin::engine() {
    // Made on first use: starting a speech engine talks to the desktop's speech service.
    if (!engineMade_) {
        // Set before the factory runs, so a factory that returns null is not asked again and every
        // later call gets null.
        engineMade_ = true;
        engine_ = factory_(this);
        if (engine_) {
            connect(engine_, &SpeechEngine::utteranceEnded, this,
                    &TextToSpeechPlugin::onUtteranceEnded);
            connect(engine_, &SpeechEngine::utteranceFailed, this,
                    &TextToSpeechPlugin::onUtteranceFailed);
            // An engine that failed to start is still kept; each method call checks available()
            // again.
            if (!engine_->available()) {
                qWarning().noquote() << "Text-to-speech: no speech engine:" << engine_->errorText();
            }
        }
    }
    return engine_.data();
}

void TextToSpeechPlugin::handleMethodCall(const runtime::MethodCall& call,
                                          const runtime::MethodResult& result) {
    const QString& method = call.method;
    // Unknown methods are answered before engine() runs, so they never start the speech engine.
    const bool known = method == QLatin1String("isAvailable") ||
                       method == QLatin1String("setLanguage") ||
                       method == QLatin1String("setRate") || method == QLatin1String("speak") ||
                       method == QLatin1String("stop");
    if (!known) {
        result.notImplemented();
        return;
    }
    SpeechEngine* speech = engine();
    const bool available = speech != nullptr && speech->available();
    if (method == QLatin1String("isAvailable")) {
        result.success(available);
        return;
    }
    if (!available) {
        replyUnavailable(result, QString::fromLatin1(kDisplayName));
        return;
    }
    if (method == QLatin1String("setLanguage")) {
        const auto language = stringArgument(call.arguments, QStringLiteral("language"));
        if (!language || !isLanguageTag(*language)) {
            replyBadArguments(result, QStringLiteral("\"language\" must be a language tag such "
                                                     "as \"ru-RU\""));
            return;
        }
        // A copy, because replace() changes it in place: "ru-RU" becomes "ru_RU" before QLocale
        // parses it.
        QString name = *language;
        const QLocale locale(name.replace(QLatin1Char('-'), QLatin1Char('_')));
        speech->setLocale(locale);
        const QList<QLocale> locales = speech->locales();
        // Checked after the replace, so a tag with either separator counts; "ru" alone matches any
        // Russian voice whatever its territory.
        const bool hasTerritory = name.contains(QLatin1Char('_'));
        // An engine that lists no locales is taken as having a voice; the locale has been set
        // either way.
        const bool voiced =
            locales.isEmpty() ||
            std::any_of(locales.cbegin(), locales.cend(), [&](const QLocale& candidate) {
                return candidate.language() == locale.language() &&
                       (!hasTerritory || candidate.territory() == locale.territory());
            });
        result.success(voiced);
    } else if (method == QLatin1String("setRate")) {
        const QVariant rate = call.arguments.toMap().value(QStringLiteral("rate"));
        const int type = rate.typeId();
        // Only Double and LongLong type ids pass, and only when the arguments are a map; an int, a
        // string such as "0.5" or a missing key is refused.
        const bool number = call.arguments.typeId() == QMetaType::QVariantMap &&
                            (type == QMetaType::Double || type == QMetaType::LongLong);
        // NaN and infinities fail isfinite; 0 and 1 themselves are accepted.
        if (!number || !std::isfinite(rate.toDouble()) || rate.toDouble() < 0 ||
            rate.toDouble() > 1) {
            replyBadArguments(result, QStringLiteral("\"rate\" must be a number from 0 to 1"));
            return;
        }
        speech->setRate(qtRate(rate.toDouble()));
        result.success(true);
    } else if (method == QLatin1String("speak")) {
        speak(call.arguments, result);
    } else {
        // The known-method check leaves "stop" as the only method reaching this branch.
        stop();
        result.success(true);
    }
}

void TextToSpeechPlugin::speak(const QVariant& arguments, const runtime::MethodResult& result) {
    const auto text = stringArgument(arguments, QStringLiteral("text"));
    // The limit counts QString units (UTF-16), so 4000 units may hold fewer visible characters.
    if (!text || text->size() > kMaxTextLength) {
        replyBadArguments(result, QStringLiteral("\"text\" must be a text of at most %1 characters")
                                      .arg(kMaxTextLength));
        return;
    }
    // The latest answer wins: whatever is being spoken is cut short.
    stop();
    // Checked after stop(), so a blank text still cuts the current utterance short and answers
    // true at once.
    if (text->trimmed().isEmpty()) {
        result.success(true);
        return;
    }
    // Answered later by onUtteranceEnded, onUtteranceFailed or the next stop().
    pending_ = result;
    // stop() leaves engineBusy_ set; only the engine's own end or failure signal clears it.
    if (engineBusy_) {
        // The stopped utterance still has to report its end; this text follows it, so that
        // end is not taken for the end of this one.
        nextText_ = *text;
        return;
    }
    engineBusy_ = true;
    // handleMethodCall only reaches speak with an available engine, so engine_ is set here.
    engine_->say(*text);
}

void TextToSpeechPlugin::stop() {
    answerPending(false);
    nextText_.reset();
    // The engine is stopped only while busy; its later end signal then clears engineBusy_ and
    // starts any queued text.
    if (engineBusy_ && engine_) {
        engine_->stop();
    }
}

void TextToSpeechPlugin::answerPending(bool spokenToTheEnd) {
    if (pending_) {
        // pending_ is cleared before the answer goes out, so anything that answer sets off sees no
        // waiting call.
        const runtime::MethodResult result = *pending_;
        pending_.reset();
        result.success(spokenToTheEnd);
    }
}

void TextToSpeechPlugin::onUtteranceEnded() {
    // The end of a stopped utterance starts the queued text; pending_ stays unanswered until that
    // text ends.
    engineBusy_ = false;
    if (nextText_ && engine_) {
        const QString text = *nextText_;
        nextText_.reset();
        engineBusy_ = true;
        engine_->say(text);
        return;
    }
    // Nothing queued, so the utterance that ended is the waiting one and answers true; after
    // stop() pending_ is already empty and nothing is sent.
    answerPending(true);
}

void TextToSpeechPlugin::onUtteranceFailed(const QString& message) {
    engineBusy_ = false;
    // A failure also drops the queued text, and the waiting call gets the "speak-failed" error
    // with the engine's message.
    nextText_.reset();
    if (pending_) {
        const runtime::MethodResult result = *pending_;
        pending_.reset();
        result.error(QString::fromLatin1(kSpeakFailedCode),
                     QStringLiteral("Speaking failed: ") + message);
    }
}

}  // namespace korvanta::plugins
