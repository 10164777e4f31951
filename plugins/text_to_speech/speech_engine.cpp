// The real speech engine over QTextToSpeech.
#include "plugins/text_to_speech/speech_engine.h"

#include <QTextToSpeech>

namespace korvanta::plugins {

QtSpeechEngine::QtSpeechEngine(QObject* parent) : SpeechEngine(parent) {
    // Without any engine plug-in QTextToSpeech only warns; don't make one at all then.
    if (QTextToSpeech::availableEngines().isEmpty()) {
        // Leaving speech_ null makes every method below do nothing, available() return false and
        // errorText() give a fixed message.
        return;
    }
    speech_ = new QTextToSpeech(this);
    startTimeout_.setSingleShot(true);
    // The timer is armed by say(); if no state change arrives within kStartTimeoutMs, the
    // utterance is reported as failed.
    connect(&startTimeout_, &QTimer::timeout, this, [this] {
        emit utteranceFailed(QStringLiteral("The speech engine did not start speaking"));
    });
    connect(speech_, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        // Any state change counts as the engine's answer, so the timer is stopped first.
        startTimeout_.stop();
        if (state == QTextToSpeech::Speaking) {
            speaking_ = true;
            return;
        }
        if (state == QTextToSpeech::Paused) {
            return;
        }
        // speaking_ tells an end apart from an idle Ready: Ready after Speaking emits
        // utteranceEnded, while Ready with no speech before it emits nothing.
        const bool wasSpeaking = speaking_;
        speaking_ = false;
        if (state == QTextToSpeech::Error) {
            emit utteranceFailed(speech_->errorString());
        } else if (wasSpeaking) {
            emit utteranceEnded();
        }
    });
}

QtSpeechEngine::~QtSpeechEngine() = default;

bool QtSpeechEngine::available() const {
    // All three are needed: an engine object, no initialisation error and a non-empty engine name.
    return speech_ != nullptr &&
           speech_->errorReason() != QTextToSpeech::ErrorReason::Initialization &&
           !speech_->engine().isEmpty();
}

QString QtSpeechEngine::errorText() const {
    if (speech_ == nullptr) {
        return QStringLiteral("no speech engine is installed");
    }
    return speech_->errorString();
}

QList<QLocale> QtSpeechEngine::locales() const {
    return speech_ ? speech_->availableLocales() : QList<QLocale>();
}

void QtSpeechEngine::setLocale(const QLocale& locale) {
    if (speech_) {
        speech_->setLocale(locale);
    }
}

void QtSpeechEngine::setRate(double rate) {
    if (speech_) {
        speech_->setRate(rate);
    }
}

void QtSpeechEngine::say(const QString& text) {
    if (speech_) {
        startTimeout_.start(kStartTimeoutMs);
        speech_->say(text);
    }
}

void QtSpeechEngine::stop() {
    if (speech_) {
        // The timer is stopped first so that a stop before speech starts is not reported as a
        // failure; when the engine then reports Ready, utteranceEnded follows only if speech had
        // begun.
        startTimeout_.stop();
        speech_->stop(QTextToSpeech::BoundaryHint::Immediate);
    }
}

}  // namespace korvanta::plugins
