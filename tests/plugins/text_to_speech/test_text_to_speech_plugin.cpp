// The text-to-speech plug-in: the honest "unavailable" answer of a machine without a speech
// engine (the real QTextToSpeech path), and, over a scripted engine, when speak answers, how a
// newer utterance or stop cuts an older one short, languages, rates and bad arguments.
#include "plugins/text_to_speech/text_to_speech_plugin.h"
#include "tests/plugins/method_call_helper.h"

#include <QTextToSpeech>

#include <gtest/gtest.h>

#include <cmath>

namespace korvanta::plugins {
namespace {

using runtime::MethodResponse;
using testing::callMethod;
using testing::spinUntil;
using testing::startCall;
using testing::waitForReply;

// Converted once for every call in this file.
const QString kChannel = QString::fromLatin1(runtime::channels::kTextToSpeech);

// An engine the test drives: it records what it was told and ends utterances on request.
class ScriptedEngine : public SpeechEngine {
public:
    using SpeechEngine::SpeechEngine;
    bool available() const override { return true; }
    QString errorText() const override { return {}; }
    QList<QLocale> locales() const override { return voices; }
    void setLocale(const QLocale& locale) override { this->locale = locale; }
    void setRate(double rate) override { this->rate = rate; }
    void say(const QString& text) override { said.append(text); }
    // Counts every stop; when stopEndsAtOnce is set it ends the utterance synchronously, inside
    // the stop call, like an engine that finishes at once.
    void stop() override {
        ++stops;
        if (stopEndsAtOnce) {
            emit utteranceEnded();
        }
    }
    // Stands for the engine reaching the end of whatever it is saying.
    void end() { emit utteranceEnded(); }
    void fail(const QString& message) { emit utteranceFailed(message); }

    // An empty list stands for an engine that lists no locales.
    QList<QLocale> voices;
    QLocale locale;
    // Holds the rate after the plug-in's conversion, not the value sent on the channel.
    double rate = 0;
    QStringList said;
    int stops = 0;
    bool stopEndsAtOnce = false;
};

class TextToSpeechPluginTest : public ::testing::Test {
protected:
    // The plug-in builds its engine through this factory with a parent it chooses; engine_ is only
    // a view of that engine and is set once the factory has run.
    TextToSpeechPluginTest()
        : plugin_(std::make_unique<TextToSpeechPlugin>(&messenger_, [this](QObject* parent) {
              engine_ = new ScriptedEngine(parent);
              return engine_;
          })) {}

    MethodResponse call(const QString& method, const QVariant& arguments = {}) {
        return callMethod(&messenger_, kChannel, method, arguments);
    }
    // startCall does not wait for the reply; draining events delivers the call, so the engine has
    // been told the text when this returns, while the reply may still be outstanding.
    std::shared_ptr<testing::CallRecord> speak(const QString& text) {
        auto record = startCall(&messenger_, kChannel, "speak", QVariantMap{{"text", text}});
        // Let the call reach the plug-in.
        testing::drainEvents();
        return record;
    }

    runtime::LocalMessenger messenger_;
    ScriptedEngine* engine_ = nullptr;
    // Held by pointer so a test can destroy the plug-in while a speak call is waiting.
    std::unique_ptr<TextToSpeechPlugin> plugin_;
};

TEST(TextToSpeechWithoutEngine, AnswersUnavailableHonestly) {
    // The test needs the real QTextToSpeech path with no engine; on a machine that has one it
    // cannot check the unavailable answers.
    if (!QTextToSpeech::availableEngines().isEmpty()) {
        GTEST_SKIP() << "this machine has a speech engine";
    }
    runtime::LocalMessenger messenger;
    TextToSpeechPlugin plugin(&messenger);
    // Availability itself is answered as a value, not an error.
    EXPECT_EQ(callMethod(&messenger, kChannel, "isAvailable").value, QVariant(false));
    for (const auto& [method, arguments] :
         std::vector<std::pair<QString, QVariant>>{{"setLanguage", QVariantMap{{"language", "ru-RU"}}},
                                                   {"setRate", QVariantMap{{"rate", 0.48}}},
                                                   {"speak", QVariantMap{{"text", "Привет"}}},
                                                   {"stop", {}}}) {
        const MethodResponse response = callMethod(&messenger, kChannel, method, arguments);
        EXPECT_EQ(response.code, QStringLiteral("unavailable")) << method.toStdString();
        // Every method gives the same code and message.
        EXPECT_EQ(response.message, QStringLiteral("Text-to-speech is not available on this platform"));
    }
    EXPECT_EQ(callMethod(&messenger, kChannel, "synthesize").kind,
              MethodResponse::Kind::NotImplemented);
}

TEST_F(TextToSpeechPluginTest, SpeakAnswersWhenTheUtteranceHasBeenSpoken) {
    auto record = speak("Ближайшая АЗС в двух километрах");
    ASSERT_NE(engine_, nullptr);
    EXPECT_EQ(engine_->said, QStringList{"Ближайшая АЗС в двух километрах"});
    // speak answers only at the utterance's end, so no reply yet.
    EXPECT_EQ(record->replies, 0) << "no answer before the end of the utterance";
    engine_->end();
    EXPECT_EQ(waitForReply(record).value, QVariant(true));

    // A blank text is done at once and never reaches the engine.
    EXPECT_EQ(call("speak", QVariantMap{{"text", "   "}}).value, QVariant(true));
    EXPECT_EQ(engine_->said.size(), 1);
    EXPECT_EQ(call("isAvailable").value, QVariant(true));
}

TEST_F(TextToSpeechPluginTest, ANewerUtteranceCutsTheOlderShortAndWaitsForItsEnd) {
    auto first = speak("первая");
    auto second = speak("вторая");
    // The second speak stopped the first, whose waiting call answers false.
    EXPECT_EQ(waitForReply(first).value, QVariant(false));
    EXPECT_EQ(engine_->stops, 1);
    // The engine still reports the end of the stopped utterance; that end is not the second's.
    EXPECT_EQ(engine_->said, QStringList{"первая"});
    // This end belongs to the stopped first utterance, so it starts the second text instead of
    // answering it.
    engine_->end();
    EXPECT_EQ(engine_->said, (QStringList{"первая", "вторая"}));
    EXPECT_EQ(second->replies, 0);
    engine_->end();
    EXPECT_EQ(waitForReply(second).value, QVariant(true));
}

TEST_F(TextToSpeechPluginTest, AnEngineThatEndsAtOnceWhenStoppedStartsTheNextTextDirectly) {
    auto first = speak("первая");
    // From here stop ends the first utterance inside the stop call, so the second text is said
    // without waiting for a later end.
    engine_->stopEndsAtOnce = true;
    auto second = speak("вторая");
    EXPECT_EQ(waitForReply(first).value, QVariant(false));
    EXPECT_EQ(engine_->said, (QStringList{"первая", "вторая"}));
    engine_->end();
    EXPECT_EQ(waitForReply(second).value, QVariant(true));
}

TEST_F(TextToSpeechPluginTest, StopAndFailuresAnswerTheWaitingSpeak) {
    auto spoken = speak("стоп");
    // stop answers true and the waiting speak answers false.
    EXPECT_EQ(call("stop").value, QVariant(true));
    EXPECT_EQ(waitForReply(spoken).value, QVariant(false));
    // The engine's late end for the stopped utterance must not answer anything twice.
    engine_->end();  // the stopped utterance ends; nothing is waiting
    // Stopping with nothing in progress is fine.
    EXPECT_EQ(call("stop").value, QVariant(true));

    auto failing = speak("ошибка");
    engine_->fail("audio device lost");
    const MethodResponse failed = waitForReply(failing);
    // An engine failure answers the waiting call with an error carrying the engine's message.
    EXPECT_EQ(failed.code, QStringLiteral("speak-failed"));
    EXPECT_TRUE(failed.message.contains("audio device lost"));

    // A plug-in that goes away answers its waiting call.
    auto orphan = speak("до свидания");
    // Destroying the plug-in answers its waiting call with false rather than leaving it
    // unanswered.
    plugin_.reset();
    EXPECT_EQ(waitForReply(orphan).value, QVariant(false));
}

TEST_F(TextToSpeechPluginTest, LanguagesAndRates) {
    ASSERT_EQ(call("isAvailable").value, QVariant(true));
    engine_->voices = {QLocale(QLocale::English, QLocale::UnitedStates),
                       QLocale(QLocale::Russian, QLocale::Russia)};
    EXPECT_EQ(call("setLanguage", QVariantMap{{"language", "ru-RU"}}).value, QVariant(true));
    EXPECT_EQ(engine_->locale.language(), QLocale::Russian);
    EXPECT_EQ(engine_->locale.territory(), QLocale::Russia);
    // A language alone matches the Russian voice too.
    EXPECT_EQ(call("setLanguage", QVariantMap{{"language", "ru"}}).value, QVariant(true));
    // The underscore form is accepted; with no German voice the answer is false, yet the locale is
    // still passed on.
    EXPECT_EQ(call("setLanguage", QVariantMap{{"language", "de_DE"}}).value, QVariant(false));
    EXPECT_EQ(engine_->locale.language(), QLocale::German) << "set even without a voice";
    engine_->voices.clear();
    EXPECT_EQ(call("setLanguage", QVariantMap{{"language", "de_DE"}}).value, QVariant(true))
        << "an engine that lists no locales is taken at its word";

    EXPECT_EQ(call("setRate", QVariantMap{{"rate", 0.48}}).value, QVariant(true));
    // The channel rate in [0, 1] maps linearly to [-1, 1] as 2r - 1: 0.48 gives -0.04, 1 gives 1,
    // 0.5 gives 0 and 0 gives -1.
    EXPECT_NEAR(engine_->rate, -0.04, 1e-9);
    EXPECT_EQ(call("setRate", QVariantMap{{"rate", 1}}).value, QVariant(true));
    EXPECT_DOUBLE_EQ(engine_->rate, 1.0);
    EXPECT_DOUBLE_EQ(TextToSpeechPlugin::qtRate(0.5), 0.0);
    EXPECT_DOUBLE_EQ(TextToSpeechPlugin::qtRate(0.0), -1.0);
}

TEST_F(TextToSpeechPluginTest, BadArguments) {
    // Refused: missing, empty, spaced, path-like and 40-character languages; rates below 0, above
    // 1, not a number, a string and NaN; missing, non-string and over-long text.
    testing::expectBadArguments(&messenger_, kChannel, {
        {"setLanguage", {}},
        {"setLanguage", QVariantMap{{"language", ""}}},
        {"setLanguage", QVariantMap{{"language", "ru RU"}}},
        {"setLanguage", QVariantMap{{"language", "../../etc"}}},
        {"setLanguage", QVariantMap{{"language", QString(40, QLatin1Char('a'))}}},
        {"setRate", QVariantMap{{"rate", -0.1}}},
        {"setRate", QVariantMap{{"rate", 1.5}}},
        {"setRate", QVariantMap{{"rate", "fast"}}},
        {"setRate", QVariantMap{{"rate", std::nan("")}}},
        {"speak", {}},
        {"speak", QVariantMap{{"text", 5}}},
        {"speak", QVariantMap{{"text", QString(TextToSpeechPlugin::kMaxTextLength + 1, 'x')}}},
    });
    // None of the refused speak calls reached the engine.
    EXPECT_TRUE(engine_->said.isEmpty());
}

}  // namespace
}  // namespace korvanta::plugins
