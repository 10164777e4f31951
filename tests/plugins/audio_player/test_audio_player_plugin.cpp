// The audio-player plug-in: which sources it accepts, its argument checks and answers, and,
// where the machine has a multimedia backend, loading and playing a short sound (playback
// itself is skipped where the backend or an audio device is missing, as on CI machines).
#include "plugins/audio_player/audio_player_plugin.h"
#include "runtime/event_channel.h"
#include "tests/plugins/method_call_helper.h"
#include "tests/support/temp_folder.h"

#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
// Defined only in AddressSanitizer builds where the LeakSanitizer interface header exists;
// IgnoreBackendLeaks switches leak checking off only when it is set.
#define KORVANTA_HAVE_LSAN 1
#endif

namespace korvanta::plugins {
namespace {

using runtime::MethodResponse;
using testing::callMethod;
using testing::spinUntil;

// Qt Multimedia's FFmpeg backend loads sounds without GStreamer's plug-ins, so it is chosen
// (unless the environment chose) before anything touches Qt Multimedia; where it cannot work
// the plug-in answers "unavailable" and the playback tests are skipped.
const bool kBackendChosen = [] {
    // The backend is set only when QT_MEDIA_BACKEND is unset or empty, so a backend chosen in the
    // environment wins. This runs during static initialisation, before any test body reaches Qt
    // Multimedia.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
    // The value is always true; ThePlayersAreBounded asserts on it.
    return true;
}();

const QString kChannel = QString::fromLatin1(runtime::channels::kAudioPlayer);
// A resource path (leading ':'), which sourceUrl turns into the qrc: URL checked in the first
// test.
const QString kBeep = QStringLiteral(":/assets/sounds/test/beep.wav");

// Builds method arguments by adding "playerId" to a copy of `extra`; an existing playerId in
// `extra` is overwritten. For example, player("p1", {{"path", x}}) gives {"path": x, "playerId":
// "p1"}.
QVariantMap player(const QString& id, QVariantMap extra = {}) {
    extra.insert(QStringLiteral("playerId"), id);
    return extra;
}

// Qt 6.4's FFmpeg backend leaks a few codec option strings on every source it opens (inside
// libavutil, on the main thread); the tests that load sounds look away from those.
class IgnoreBackendLeaks {
public:
#ifdef KORVANTA_HAVE_LSAN
    // Allocations made on this thread between __lsan_disable and __lsan_enable are not reported as
    // leaks. The guard is a local that lives for the whole test body, so it covers every load the
    // test starts.
    IgnoreBackendLeaks() { __lsan_disable(); }
    ~IgnoreBackendLeaks() { __lsan_enable(); }
#else
    // Without LeakSanitizer the guard does nothing, so the tests can declare it the same way in
    // every build.
    IgnoreBackendLeaks() = default;
#endif
    // Copying is deleted so that each guard pairs exactly one disable with one enable.
    IgnoreBackendLeaks(const IgnoreBackendLeaks&) = delete;
    IgnoreBackendLeaks& operator=(const IgnoreBackendLeaks&) = delete;
};

class AudioPlayerPluginTest : public ::testing::Test {
protected:
    MethodResponse call(const QString& method, const QVariant& arguments = {}) {
        return callMethod(&messenger_, kChannel, method, arguments);
    }

    testing::TempFolder dir_;
    runtime::LocalMessenger messenger_;
    // Members are built in declaration order, so messenger_ exists before plugin_ registers on it,
    // and plugin_ is destroyed first.
    AudioPlayerPlugin plugin_{&messenger_};
};

TEST_F(AudioPlayerPluginTest, OnlyTheApplicationsSoundsAndExistingFilesAreAccepted) {
    // The file only has to exist: sourceUrl checks the path, not the contents, so four bytes are
    // enough.
    const QString file = dir_.write("sound.wav", "RIFF");
    QDir(dir_.path()).mkdir("folder");
    EXPECT_EQ(AudioPlayerPlugin::sourceUrl(kBeep), QUrl("qrc:/assets/sounds/test/beep.wav"));
    EXPECT_EQ(AudioPlayerPlugin::sourceUrl(file), QUrl::fromLocalFile(file));
    // Among the refused paths, "/folder/../sound.wav" names a file that exists but still goes
    // through "..", like the resource escape above it. The last entry is a 5000-character path.
    const QString refused[] = {
        "",
        ":/assets/sounds/missing.mp3",
        ":/assets/config/public.env",
        ":/assets/sounds/../config/public.env",
        "sounds/velmora/Tobrin_Glowloop.mp3",
        "https://example.com/sound.mp3",
        "file:///etc/hostname",
        dir_.filePath("folder"),
        dir_.filePath("missing.wav"),
        dir_.path() + "/folder/../sound.wav",
        QString(5000, QLatin1Char('a')),
    };
    for (const QString& path : refused) {
        QString why;
        // left(80) keeps the 5000-character path from flooding the failure message.
        EXPECT_FALSE(AudioPlayerPlugin::sourceUrl(path, &why)) << path.left(80).toStdString();
        EXPECT_FALSE(why.isEmpty());
        // The same paths sent over the channel must each answer invalid-source, not just fail the
        // static check.
        const MethodResponse response = call("setSource", player("p1", {{"path", path}}));
        EXPECT_EQ(response.code, QStringLiteral("invalid-source")) << path.left(80).toStdString();
    }
    EXPECT_EQ(plugin_.playerCount(), 0) << "a refused source makes no player";
}

TEST_F(AudioPlayerPluginTest, ArgumentChecksAndAnswersWithoutASource) {
    // Each call is expected to be refused as bad arguments: a missing, empty, '/'-containing or
    // 65-character playerId; setSource without a string path; and a volume of 1.5 or a non-number.
    testing::expectBadArguments(&messenger_, kChannel, {
        {"resume", {}},
        {"resume", QVariantMap{{"playerId", ""}}},
        {"resume", QVariantMap{{"playerId", "a/b"}}},
        {"resume", QVariantMap{{"playerId", QString(65, QLatin1Char('x'))}}},
        {"setSource", player("p1")},
        {"setSource", player("p1", {{"path", 7}})},
        {"setVolume", player("p1", {{"volume", 1.5}})},
        {"setVolume", player("p1", {{"volume", "loud"}})},
    });
    // On a player that has no source, each of these four methods answers no-source rather than an
    // argument error.
    for (const char* method : {"resume", "pause", "stop", "seek"}) {
        EXPECT_EQ(call(method, player("p1", {{"positionMs", 10}})).code,
                  QStringLiteral("no-source"))
            << method;
    }
    // With no source, getDuration and getPosition answer with an invalid QVariant, not with an
    // error.
    EXPECT_FALSE(call("getDuration", player("p1")).value.isValid());
    EXPECT_FALSE(call("getPosition", player("p1")).value.isValid());
    // Disposing an id that was never created still answers true.
    EXPECT_EQ(call("dispose", player("never-made")).value, QVariant(true));
    EXPECT_EQ(call("setLoop", player("p1")).kind, MethodResponse::Kind::NotImplemented);
}

// mediaBackendProblem(backend, plugin folders) is true when the backend cannot be used. GStreamer
// with only the core elements is refused, whether the backend is named or left empty. Core plus
// playback and audioconvert is accepted, "ffmpeg" needs no folders, and "darwin" is refused even
// with the base plug-ins present.
TEST(AudioPlayerBackend, GStreamerWithoutItsBasePluginsIsNotUsed) {
    QTemporaryDir core;
    QTemporaryDir base;
    // Only the file names matter, so empty files are enough. An ASSERT inside the lambda leaves
    // only the lambda.
    const auto touch = [](const QTemporaryDir& dir, const char* name) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch(core, "libgstcoreelements.so");
    touch(base, "libgstplayback.so");
    touch(base, "libgstaudioconvert.so");
    EXPECT_TRUE(AudioPlayerPlugin::mediaBackendProblem("", {core.path()}));
    EXPECT_TRUE(AudioPlayerPlugin::mediaBackendProblem("gstreamer", {core.path()}));
    EXPECT_FALSE(AudioPlayerPlugin::mediaBackendProblem("", {core.path(), base.path()}));
    EXPECT_FALSE(AudioPlayerPlugin::mediaBackendProblem("ffmpeg", {}));
    EXPECT_TRUE(AudioPlayerPlugin::mediaBackendProblem("darwin", {base.path()}));
}

TEST_F(AudioPlayerPluginTest, ThePlayersAreBounded) {
    ASSERT_TRUE(kBackendChosen);
    const MethodResponse first = call("setVolume", player("p0", {{"volume", 0.5}}));
    // A setVolume on a new id creates the player, so this first call also shows whether a backend
    // exists.
    if (first.code == QStringLiteral("unavailable")) {
        GTEST_SKIP() << "no multimedia backend on this machine: " << first.message.toStdString();
    }
    // The loop starts at 1 because p0 already exists, so p0…p(kMaxPlayers-1) fill exactly
    // kMaxPlayers slots.
    for (int i = 1; i < AudioPlayerPlugin::kMaxPlayers; ++i) {
        ASSERT_EQ(call("setVolume", player(QString("p%1").arg(i), {{"volume", 0.5}})).value,
                  QVariant(true));
    }
    EXPECT_EQ(call("setVolume", player("one-more", {{"volume", 0.5}})).code,
              QStringLiteral("too-many-players"));
    // Disposing p0 frees one slot, so "one-more" then fits and the count is back at kMaxPlayers.
    EXPECT_EQ(call("dispose", player("p0")).value, QVariant(true));
    EXPECT_EQ(call("setVolume", player("one-more", {{"volume", 0.5}})).value, QVariant(true));
    EXPECT_EQ(plugin_.playerCount(), AudioPlayerPlugin::kMaxPlayers);
}

TEST_F(AudioPlayerPluginTest, AFileThatIsNoSoundFailsToLoad) {
    const IgnoreBackendLeaks ignore;
    // 4096 identical bytes under an .mp3 name pass the path check as an existing file but cannot
    // be decoded, so loading must fail in the backend.
    const QString garbage = dir_.write("noise.mp3", QByteArray(4096, '\x5a'));
    const MethodResponse response = call("setSource", player("p1", {{"path", garbage}}));
    // Every outcome must be an error; "unavailable" skips, and anything other than load-failed
    // fails.
    ASSERT_EQ(response.kind, MethodResponse::Kind::Error);
    if (response.code == QStringLiteral("unavailable")) {
        GTEST_SKIP() << "no multimedia backend on this machine";
    }
    EXPECT_EQ(response.code, QStringLiteral("load-failed")) << response.message.toStdString();
}

TEST_F(AudioPlayerPluginTest, AShortSoundLoadsAndPlaysToTheEnd) {
    const IgnoreBackendLeaks ignore;
    QList<QVariantMap> events;
    runtime::EventChannel::Listener listener;
    // Every event on the audio events channel is kept as a map; has() below searches them.
    listener.onEvent = [&events](const QVariant& event) { events.append(event.toMap()); };
    auto subscription =
        runtime::EventChannel(&messenger_, QString::fromLatin1(runtime::channels::kAudioPlayerEvents))
            .listen({}, listener);

    // Loading needs no sound device: the shipped sound must load, with its length, wherever
    // there is any way to play sound at all.
    const bool noOutput = QMediaDevices::audioOutputs().isEmpty();
    const MethodResponse loaded = call("setSource", player("p1", {{"path", kBeep}}));
    // The test is skipped only when the backend is unavailable and there is no output device.
    // "unavailable" on a machine that has an output fails the ASSERT below.
    if (loaded.code == QStringLiteral("unavailable") && noOutput) {
        GTEST_SKIP() << "no audio output on this machine: " << loaded.message.toStdString();
    }
    ASSERT_TRUE(loaded.isSuccess()) << "the shipped sound did not load: " << loaded.code.toStdString() << " "
                                    << loaded.message.toStdString();
    const QVariant duration = loaded.value.toMap().value("durationMs");
    ASSERT_TRUE(duration.isValid()) << "the loaded sound has no length";
    // The reported length must lie between 250 and 350 ms.
    EXPECT_NEAR(duration.toLongLong(), 300, 50);

    const MethodResponse resumed = call("resume", player("p1"));
    if (noOutput) {
        // Nothing to play to: the plug-in says so instead of pretending to play.
        EXPECT_EQ(resumed.code, QStringLiteral("unavailable"));
        GTEST_SKIP() << "no audio output on this machine: playing to the end is not checked";
    }
    ASSERT_EQ(resumed.value, QVariant(true)) << resumed.code.toStdString() << " " << resumed.message.toStdString();
    // has(kind, state) is true when any event for p1 has event == kind and, if `state` is
    // non-empty, that state.
    const auto has = [&events](const QString& kind, const QString& state = {}) {
        for (const QVariantMap& e : events) {
            if (e.value("playerId") == "p1" && e.value("event") == kind &&
                (state.isEmpty() || e.value("state") == state)) {
                return true;
            }
        }
        return false;
    };
    // Waits until p1 sends either completed or error, with a bound of 30000. Error is waited for
    // too, so a failed playback ends the wait instead of running to the bound.
    ASSERT_TRUE(spinUntil([&] { return has("completed") || has("error"); }, 30000)) << "the sound never ended";
    EXPECT_FALSE(has("error")) << "playing failed on a machine with an audio output";
    EXPECT_TRUE(has("state", "playing"));
    EXPECT_TRUE(has("state", "completed"));
    // The source is kept: the same sound is ready again at once.
    EXPECT_TRUE(call("setSource", player("p1", {{"path", kBeep}})).isSuccess());
}

TEST_F(AudioPlayerPluginTest, ReleasingAPlayerWhileItLoadsAnswersTheLoad) {
    const IgnoreBackendLeaks ignore;
    // startCall sends without waiting, so all three requests are queued before any reply. The
    // dispose of p2 is therefore handled while p2's load may still be pending.
    auto loading = testing::startCall(&messenger_, kChannel, "setSource",
                                      player("p1", {{"path", kBeep}}));
    auto replaced = testing::startCall(&messenger_, kChannel, "setSource",
                                       player("p2", {{"path", kBeep}}));
    auto disposed = testing::startCall(&messenger_, kChannel, "dispose", player("p2"));
    const MethodResponse first = testing::waitForReply(loading);
    const MethodResponse second = testing::waitForReply(replaced);
    EXPECT_EQ(testing::waitForReply(disposed).value, QVariant(true));
    // The skip depends on p2's answer. The dispose was already checked, since it answers true
    // either way.
    if (second.code == QStringLiteral("unavailable")) {
        GTEST_SKIP() << "no multimedia backend on this machine";
    }
    // Released before it was ready (or it was ready at once and answered before the release).
    EXPECT_TRUE(second.code == QStringLiteral("interrupted") || second.isSuccess())
        << second.code.toStdString();
    // p1's load may succeed or fail; the test only requires that it was handled.
    EXPECT_NE(first.kind, MethodResponse::Kind::NotImplemented);
    // Only p1 remains after p2 was disposed.
    EXPECT_EQ(plugin_.playerCount(), 1);
}

}  // namespace
}  // namespace korvanta::plugins
