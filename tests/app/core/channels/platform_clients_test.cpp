// The thin clients over fake plug-in handlers: the method names and argument maps they send,
// how they read replies, and replies of the wrong shape failing as "bad-reply".
#include "core/channels/audio_player.h"
#include "core/channels/device_permissions.h"
#include "core/channels/file_selector.h"
#include "core/channels/preferences_store.h"
#include "core/channels/push_messaging.h"
#include "core/channels/speech_recognizer.h"
#include "core/channels/text_to_speech.h"
#include "core/channels/url_launcher.h"
#include "platform/async/wait_for.h"
#include "runtime/event_channel.h"
#include "tests/support/fake_channel.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using testing::drain;
using testing::failureCode;
using testing::FakeChannel;

TEST(PlatformClients, PreferencesSendTheKeyedMapsAndReadValues) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, "korvanta/preferences");
    PreferencesStore store(&messenger);

    // A non-ASCII text reply is read back as the same string.
    fake.reply = QStringLiteral("тёмная");
    EXPECT_EQ(waitFor(store.getString("theme")), std::optional<QString>("тёмная"));
    // A null reply means the key is absent and gives nullopt, not an empty string.
    fake.reply = QVariant();
    EXPECT_EQ(waitFor(store.getString("absent")), std::nullopt);
    fake.reply = QVariantList{"a", "b"};
    EXPECT_EQ(waitFor(store.getStringList("recent")), (std::optional<QStringList>({"a", "b"})));
    fake.reply = true;
    EXPECT_TRUE(waitFor(store.setString("theme", "light")));
    EXPECT_TRUE(waitFor(store.setStringList("recent", {"x"})));
    EXPECT_TRUE(waitFor(store.remove("theme")));

    // Six calls are recorded in order: getString twice, then getStringList, setString,
    // setStringList and remove. That is why the indexes below skip 1.
    ASSERT_EQ(fake.calls.size(), 6);
    EXPECT_EQ(fake.calls[0].method, "getString");
    EXPECT_EQ(fake.calls[0].arguments, QVariant(QVariantMap{{"key", "theme"}}));
    EXPECT_EQ(fake.calls[2].method, "getStringList");
    EXPECT_EQ(fake.calls[3].method, "setString");
    EXPECT_EQ(fake.calls[3].arguments, QVariant(QVariantMap{{"key", "theme"}, {"value", "light"}}));
    EXPECT_EQ(fake.calls[4].method, "setStringList");
    EXPECT_EQ(fake.calls[4].arguments.toMap().value("value").toStringList(), QStringList{"x"});
    EXPECT_EQ(fake.calls[5].method, "remove");

    // Replies of the wrong shape.
    fake.reply = 5;
    // No shape conversion is tried. A number where text is expected, a list holding a non-string,
    // and a string where a bool is expected each fail as "bad-reply".
    EXPECT_EQ(failureCode(store.getString("theme")), "bad-reply");
    fake.reply = QVariantList{"a", 1};
    EXPECT_EQ(failureCode(store.getStringList("recent")), "bad-reply");
    fake.reply = QStringLiteral("yes");
    EXPECT_EQ(failureCode(store.setString("theme", "x")), "bad-reply");
    // The plug-in's own failures pass through.
    fake.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        result.error("write-failed", "disk full");
    };
    // The plug-in's own error codes are kept as they are and are not remapped to "bad-reply".
    EXPECT_EQ(failureCode(store.setString("theme", "x")), "write-failed");
}

TEST(PlatformClients, UrlLauncherAndFileSelector) {
    runtime::LocalMessenger messenger;
    FakeChannel urls(&messenger, "korvanta/url_launcher");
    urls.reply = true;
    UrlLauncher launcher(&messenger);
    // privacySettingsUrl appends "Privacy_" and the pane name to a fixed settings prefix.
    const QString pane = UrlLauncher::privacySettingsUrl("Microphone");
    EXPECT_EQ(pane, "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");
    EXPECT_TRUE(waitFor(launcher.canLaunch(pane)));
    EXPECT_TRUE(waitFor(launcher.launch("tel:112")));
    EXPECT_EQ(urls.calls[0].method, "canLaunch");
    EXPECT_EQ(urls.calls[0].arguments, QVariant(QVariantMap{{"url", pane}}));
    EXPECT_EQ(urls.calls[1].method, "launch");

    FakeChannel files(&messenger, "korvanta/file_selector");
    files.reply = QStringLiteral("/home/driver/photo.jpg");
    FileSelector selector(&messenger);
    // Only the type groups and the button text are set. The unset initialDirectory is left out of
    // the sent map entirely, not sent empty.
    OpenFileOptions options;
    options.acceptedTypeGroups = {{"Images", {"jpg", "png"}}};
    options.confirmButtonText = "Выбрать";
    EXPECT_EQ(waitFor(selector.openFile(options)), std::optional<QString>("/home/driver/photo.jpg"));
    const QVariantMap sent = files.calls[0].arguments.toMap();
    EXPECT_EQ(files.calls[0].method, "openFile");
    EXPECT_EQ(sent.value("confirmButtonText"), "Выбрать");
    EXPECT_FALSE(sent.contains("initialDirectory"));
    // Each type group is sent as a map of its label and its extension list.
    const QVariantMap group = sent.value("acceptedTypeGroups").toList().value(0).toMap();
    EXPECT_EQ(group.value("label"), "Images");
    EXPECT_EQ(group.value("extensions").toStringList(), (QStringList{"jpg", "png"}));
    // A null reply means no file was chosen and gives nullopt. openFile also works with default
    // options.
    files.reply = QVariant();
    EXPECT_EQ(waitFor(selector.openFile()), std::nullopt);
}

TEST(PlatformClients, PushMessagingAndTheNotificationPermission) {
    runtime::LocalMessenger messenger;
    FakeChannel core(&messenger, "korvanta/firebase_core");
    FakeChannel push(&messenger, "korvanta/push_messaging");
    // An initialize failure on the core channel passes its code through and leaves isConfigured
    // false.
    core.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        result.error("not-configured", "Firebase is not configured on this platform");
    };
    PushMessaging messaging(&messenger);
    EXPECT_EQ(failureCode(messaging.initialize()), "not-configured");
    EXPECT_FALSE(messaging.isConfigured());
    EXPECT_EQ(core.calls[0].method, "initializeCore");

    // With the answer handler cleared, the fake falls back to its fixed reply, so initialization
    // succeeds.
    core.answer = nullptr;
    core.reply = true;
    waitFor(messaging.initialize());
    EXPECT_TRUE(messaging.isConfigured());

    push.reply = QStringLiteral("authorized");
    // The permission reply string is returned as it is.
    EXPECT_EQ(waitFor(messaging.requestPermission()), "authorized");
    const QVariantMap asked = push.calls[0].arguments.toMap();
    EXPECT_EQ(push.calls[0].method, "requestPermission");
    EXPECT_EQ(asked.value("alert"), true);
    EXPECT_EQ(asked.value("badge"), true);
    EXPECT_EQ(asked.value("sound"), true);
    // Apart from alert, badge and sound, every option is sent explicitly as false rather than left
    // out.
    for (const char* off : {"announcement", "carPlay", "criticalAlert", "provisional",
                            "providesAppNotificationSettings"}) {
        EXPECT_EQ(asked.value(off), false) << off;
    }

    // DevicePermissions takes no messenger. requestNotification still gives granted, and its text
    // form is the enum name with the type as a prefix.
    DevicePermissions permissions;
    const PermissionStatus status = waitFor(permissions.requestNotification());
    EXPECT_EQ(status, PermissionStatus::granted);
    EXPECT_EQ(permissionStatusText(status), "PermissionStatus.granted");
}

TEST(PlatformClients, SpeechRecognitionUnavailableMeansNoPhrase) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, "korvanta/speech_recognition");
    // An "unavailable" error is absorbed: initialize returns false, listenOnce returns nullopt,
    // and stop completes without throwing.
    fake.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        result.error("unavailable", "Speech recognition is not available on this platform");
    };
    SpeechRecognizer recognizer(&messenger);
    EXPECT_FALSE(waitFor(recognizer.initialize()));
    EXPECT_EQ(waitFor(recognizer.listenOnce()), std::nullopt);
    waitFor(recognizer.stop());
    // The second recorded call comes after initialize's and holds the listen options: a fixed
    // locale, 6000 ms of listening, a 2000 ms pause and confirmation mode.
    const QVariantMap options = fake.calls[1].arguments.toMap();
    EXPECT_EQ(options.value("localeId"), "ru_RU");
    EXPECT_EQ(options.value("listenForMs").toLongLong(), 6000);
    EXPECT_EQ(options.value("pauseForMs").toLongLong(), 2000);
    EXPECT_EQ(options.value("listenMode"), "confirmation");

    // Other failures are not mistaken for "unavailable".
    fake.answer = [](const runtime::MethodCall&, const runtime::MethodResult& result) {
        // Only "unavailable" is turned into "no phrase"; any other error code still fails the
        // task.
        result.error("busy", "Already listening");
    };
    EXPECT_EQ(failureCode(recognizer.listenOnce()), "busy");
}

TEST(PlatformClients, TextToSpeechSendsLanguageRateAndText) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, "korvanta/text_to_speech");
    fake.reply = true;
    TextToSpeech tts(&messenger);
    EXPECT_TRUE(waitFor(tts.setLanguage("ru-RU")));
    waitFor(tts.setRate(0.48));
    EXPECT_TRUE(waitFor(tts.speak("Внимание")));
    waitFor(tts.stop());
    // Four calls are recorded in order. The rate goes out as a double, and stop is checked by
    // method name only.
    ASSERT_EQ(fake.calls.size(), 4);
    EXPECT_EQ(fake.calls[0].arguments, QVariant(QVariantMap{{"language", "ru-RU"}}));
    EXPECT_EQ(fake.calls[1].method, "setRate");
    EXPECT_DOUBLE_EQ(fake.calls[1].arguments.toMap().value("rate").toDouble(), 0.48);
    EXPECT_EQ(fake.calls[2].arguments, QVariant(QVariantMap{{"text", "Внимание"}}));
    EXPECT_EQ(fake.calls[3].method, "stop");
}

TEST(PlatformClients, AudioPlayerCallsCarryItsIdAndItHearsOnlyItsOwnEvents) {
    runtime::LocalMessenger messenger;
    FakeChannel fake(&messenger, "korvanta/audio_player");
    // The events channel is served by hand. onListen keeps the sink so the test can push events,
    // and returning nullopt accepts the listen.
    std::shared_ptr<runtime::EventSink> sink;
    runtime::EventChannel events(&messenger, "korvanta/audio_player/events");
    runtime::StreamHandler handler;
    handler.onListen = [&sink](const QVariant&, std::shared_ptr<runtime::EventSink> s)
        -> std::optional<runtime::MethodResponse> {
        sink = std::move(s);
        return std::nullopt;
    };
    events.setStreamHandler(std::move(handler));

    // assetPath puts ":/assets/" in front of the path, and it does not double a leading "assets/".
    EXPECT_EQ(AudioPlayer::assetPath("sounds/velmora/Midnight_Monkey.mp3"),
              ":/assets/sounds/velmora/Midnight_Monkey.mp3");
    EXPECT_EQ(AudioPlayer::assetPath("assets/sounds/a.mp3"), ":/assets/sounds/a.mp3");

    QString id;
    {
        // The inner scope destroys both players before the dispose calls are counted.
        AudioPlayer player(&messenger);
        AudioPlayer other(&messenger);
        id = player.playerId();
        EXPECT_NE(id, other.playerId());
        QSignalSpy states(&player, &AudioPlayer::stateChanged);
        QSignalSpy durations(&player, &AudioPlayer::durationChanged);
        QSignalSpy completions(&player, &AudioPlayer::completed);

        // setSource reads durationMs from a map reply and returns it as milliseconds.
        fake.reply = QVariantMap{{"durationMs", qint64(75000)}};
        EXPECT_EQ(waitFor(player.setSource(AudioPlayer::assetPath("sounds/a.mp3"))),
                  std::chrono::milliseconds(75000));
        fake.reply = true;
        waitFor(player.resume());
        waitFor(player.seek(std::chrono::milliseconds(5000)));
        fake.reply = qint64(5000);
        EXPECT_EQ(waitFor(player.position()), std::chrono::milliseconds(5000));
        // A null duration gives nullopt, while a string reply fails as "bad-reply".
        fake.reply = QVariant();
        EXPECT_EQ(waitFor(player.duration()), std::nullopt);
        fake.reply = QStringLiteral("long");
        EXPECT_EQ(failureCode(player.duration()), "bad-reply");

        EXPECT_EQ(fake.calls[0].method, "setSource");
        // Every call carries the player's id. Index 2 is seek, because resume was call 1, and seek
        // sends its position as positionMs.
        EXPECT_EQ(fake.calls[0].arguments,
                  QVariant(QVariantMap{{"playerId", id}, {"path", ":/assets/sounds/a.mp3"}}));
        EXPECT_EQ(fake.calls[2].arguments,
                  QVariant(QVariantMap{{"playerId", id}, {"positionMs", qint64(5000)}}));

        drain();
        ASSERT_TRUE(sink);
        // Events are sorted by playerId. Of the five pushed here, only the first state and the
        // duration event are this player's and valid. Another player's completion, an unknown
        // state name and a non-map are dropped without any signal.
        sink->success(QVariantMap{{"playerId", id}, {"event", "state"}, {"state", "playing"}});
        sink->success(QVariantMap{{"playerId", other.playerId()}, {"event", "completed"}});
        sink->success(QVariantMap{{"playerId", id}, {"event", "duration"}, {"durationMs", qint64(75000)}});
        sink->success(QVariantMap{{"playerId", id}, {"event", "state"}, {"state", "bogus"}});
        sink->success(QStringLiteral("not a map"));
        drain();
        ASSERT_EQ(states.size(), 1);
        EXPECT_EQ(player.state(), AudioPlayerState::playing);
        EXPECT_EQ(durations.size(), 1);
        EXPECT_EQ(completions.size(), 0) << "another player's completion";
    }
    // Draining after the players are destroyed lets their dispose calls reach the fake.
    drain();
    // Each player released itself when it went away.
    int disposals = 0;
    for (const auto& call : fake.calls) {
        disposals += call.method == "dispose" ? 1 : 0;
    }
    EXPECT_EQ(disposals, 2);
    // Disposal comes after every other call the players made.
    EXPECT_EQ(fake.calls.last().method, "dispose");
}

}  // namespace
}  // namespace korvanta
