// Plug-in on the channel "korvanta/text_to_speech": speaks texts with the desktop's speech
// engine (QTextToSpeech; speech-dispatcher or flite on Linux).
//
// Methods (arguments are a map):
//   isAvailable                  -> bool: a speech engine is installed and started
//   setLanguage {"language"}     -> bool: the engine has a voice for it ("ru-RU" or "ru_RU";
//                                   the locale is set either way)
//   setRate {"rate": 0..1}       -> true; 0.5 is the engine's normal rate (Qt's -1..1 scale
//                                   is 2 * (rate - 0.5))
//   speak {"text"}               -> answers when the utterance ends: true when it was spoken to
//                                   the end, false when stop() or a later speak() cut it short
//                                   (a blank text answers true at once)
//   stop                         -> true
// Without a speech engine every method but isAvailable answers the error "unavailable".
// Malformed arguments answer "bad-args"; an engine failure while speaking answers
// "speak-failed".
#pragma once

#include "plugins/common/channel_plugin.h"
#include "plugins/text_to_speech/speech_engine.h"
#include "runtime/plugin_registry.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace korvanta::plugins {

class TextToSpeechPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kDisplayName[] = "Text-to-speech";
    static constexpr char kSpeakFailedCode[] = "speak-failed";
    static constexpr int kMaxTextLength = 4000;

    // Makes the engine (owned by the given parent) the first time a method needs it.
    using EngineFactory = std::function<SpeechEngine*(QObject* parent)>;

    static void registerWith(runtime::PluginRegistrar* registrar);
    // Without a factory, the real engine (QtSpeechEngine).
    explicit TextToSpeechPlugin(runtime::BinaryMessenger* messenger, EngineFactory factory = {},
                                QObject* parent = nullptr);
    ~TextToSpeechPlugin() override;

    // Qt's rate (-1..1) for a rate on the channel's 0..1 scale.
    static double qtRate(double rate);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;

private:
    SpeechEngine* engine();
    void speak(const QVariant& arguments, const runtime::MethodResult& result);
    void stop();
    void onUtteranceEnded();
    void onUtteranceFailed(const QString& message);
    // Answers the waiting speak call, if any.
    void answerPending(bool spokenToTheEnd);

    EngineFactory factory_;
    QPointer<SpeechEngine> engine_;
    bool engineMade_ = false;
    // The engine is busy with an utterance (ours, possibly already stopped).
    bool engineBusy_ = false;
    // The text to start once the stopped utterance has ended.
    std::optional<QString> nextText_;
    std::optional<runtime::MethodResult> pending_;
};

}  // namespace korvanta::plugins
