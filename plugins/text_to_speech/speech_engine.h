// The speech engine behind the text-to-speech plug-in: what the plug-in needs of QTextToSpeech
// (say, stop, locale, rate, and a signal when an utterance ends), as an interface so tests can
// drive the plug-in's bookkeeping without a speech engine installed.
#pragma once

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimer>

class QTextToSpeech;

namespace korvanta::plugins {

class SpeechEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False when no engine could be started (none installed, or it failed to initialise).
    virtual bool available() const = 0;
    // Why the engine is not available or failed last; may be empty.
    virtual QString errorText() const = 0;
    // The locales the engine has voices for; empty when it does not say.
    virtual QList<QLocale> locales() const = 0;
    virtual void setLocale(const QLocale& locale) = 0;
    // Qt's rate scale: -1 (slowest) to 1 (fastest), 0 normal.
    virtual void setRate(double rate) = 0;
    virtual void say(const QString& text) = 0;
    virtual void stop() = 0;

signals:
    // The utterance in progress ended, spoken to the end or stopped.
    void utteranceEnded();
    // The utterance in progress failed.
    void utteranceFailed(const QString& message);
};

// The real engine: QTextToSpeech with the system's default engine plug-in.
class QtSpeechEngine : public SpeechEngine {
    Q_OBJECT
public:
    // An engine that has not started speaking this long after say() counts as failed.
    static constexpr int kStartTimeoutMs = 10000;

    explicit QtSpeechEngine(QObject* parent = nullptr);
    ~QtSpeechEngine() override;

    bool available() const override;
    QString errorText() const override;
    QList<QLocale> locales() const override;
    void setLocale(const QLocale& locale) override;
    void setRate(double rate) override;
    void say(const QString& text) override;
    void stop() override;

private:
    QTextToSpeech* speech_ = nullptr;  // null when no engine is installed
    bool speaking_ = false;
    QTimer startTimeout_;
};

}  // namespace korvanta::plugins
