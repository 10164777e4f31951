// The clients against the real plug-ins on one messenger, as the host registers them: the
// method names and argument maps on both sides must match, and the honest answers of this
// desktop (not configured, unavailable) reach the application as the clients promise.
#include "core/channels/audio_player.h"
#include "core/channels/device_location.h"
#include "core/channels/file_selector.h"
#include "core/channels/preferences_store.h"
#include "core/channels/push_messaging.h"
#include "core/channels/speech_recognizer.h"
#include "core/channels/text_to_speech.h"
#include "core/channels/url_launcher.h"
#include "platform/async/wait_for.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "plugins/file_selector/file_selector_plugin.h"
#include "plugins/firebase_core/firebase_core_plugin.h"
#include "plugins/location/location_plugin.h"
#include "plugins/preferences/preferences_plugin.h"
#include "plugins/push_messaging/push_messaging_plugin.h"
#include "plugins/speech_recognition/speech_recognition_plugin.h"
#include "plugins/text_to_speech/text_to_speech_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "tests/plugins/url_launcher/fake_url_opener.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_file_dialog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextToSpeech>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using platform::async::waitFor;
using testing::failureCode;

// Preferences, URL launching and file selection share one LocalMessenger. Each plugin is
// registered on it before any client call, and the client and plugin sides meet only through that
// messenger. If a method name or argument map differs between the two sides, the calls below fail.
TEST(PlatformWithPlugins, PreferencesUrlsAndFiles) {
    QTemporaryDir dir;
    runtime::LocalMessenger messenger;
    // The preferences plugin stores its data in a file inside the fresh temporary directory, so
    // every read here sees only what this test wrote.
    plugins::PreferencesPlugin preferencesPlugin(&messenger, dir.filePath("preferences.json"));
    // A desktop with no programs installed.
    auto opener = std::make_unique<testing::FakeUrlOpener>();
    // The raw pointer is taken before ownership moves into the plugin, so the test can still count
    // what was opened; urlPlugin lives for the whole test, so the pointer stays valid.
    testing::FakeUrlOpener* opened = opener.get();
    plugins::UrlLauncherPlugin urlPlugin(&messenger, std::move(opener));
    testing::FileDialogLog dialog;
    // The fake dialog gives this path as its answer to an open request and records each request it
    // gets in dialog.requests.
    dialog.answer = std::optional<QString>(QStringLiteral("/tmp/avatar.png"));
    // The second argument is passed as null; the dialog's behaviour comes from the fake, which
    // reads its answer from and logs into the shared FileDialogLog.
    plugins::FileSelectorPlugin filePlugin(&messenger, nullptr, std::make_unique<testing::FakeFileDialog>(&dialog));

    PreferencesStore store(&messenger);
    EXPECT_TRUE(waitFor(store.setString("unit", "km")));
    EXPECT_TRUE(waitFor(store.setStringList("recent", {"Тверь", "Клин"})));
    EXPECT_EQ(waitFor(store.getString("unit")), std::optional<QString>("km"));
    EXPECT_EQ(waitFor(store.getStringList("recent")), (std::optional<QStringList>({"Тверь", "Клин"})));
    EXPECT_EQ(waitFor(store.getString("recent")), std::nullopt) << "the other kind reads as absent";
    EXPECT_TRUE(waitFor(store.remove("unit")));
    EXPECT_EQ(waitFor(store.getString("unit")), std::nullopt);
    // After "unit" is removed, only "recent" is left, so getAll lists exactly that one key.
    EXPECT_EQ(waitFor(store.getAll()).keys(), QStringList{"recent"});
    // An empty key is not read as absent: the call fails with the code "bad-args".
    EXPECT_EQ(failureCode(store.getString("")), "bad-args");

    UrlLauncher launcher(&messenger);
    EXPECT_TRUE(waitFor(launcher.canLaunch("https://example.org/help")));
    EXPECT_TRUE(waitFor(launcher.launch("tel:+74950000000")));
    // Only the tel: launch is recorded, since canLaunch checks a URL without opening it; this
    // gives a count of one.
    EXPECT_EQ(opened->opened.size(), 1);
    // No settings program in this fake desktop: the privacy pane cannot be opened.
    EXPECT_FALSE(waitFor(launcher.launch(UrlLauncher::privacySettingsUrl("Camera"))));
    // A string with no scheme fails with "invalid-url" rather than answering false, which keeps
    // malformed input apart from a URL that nothing can open.
    EXPECT_EQ(failureCode(launcher.launch("not a url")), "invalid-url");

    FileSelector selector(&messenger);
    OpenFileOptions options;
    options.acceptedTypeGroups = {{"Images", {"png", "jpg"}}};
    EXPECT_EQ(waitFor(selector.openFile(options)), std::optional<QString>("/tmp/avatar.png"));
    // The one type group becomes one Qt name filter: the label, then each extension as a "*."
    // glob, separated by spaces inside parentheses.
    EXPECT_EQ(dialog.requests.last().nameFilters, QStringList{"Images (*.png *.jpg)"});
}

// On this desktop push messaging has no configuration, speech recognition cannot start, and speech
// output depends on the engines installed. Each client must turn the plugin's answer into its
// promised failure code or empty value.
TEST(PlatformWithPlugins, PushSpeechAndAudioAnswerHonestly) {
    runtime::LocalMessenger messenger;
    plugins::FirebaseCorePlugin core(&messenger);
    plugins::PushMessagingPlugin push(&messenger);
    plugins::SpeechRecognitionPlugin recognition(&messenger);
    plugins::TextToSpeechPlugin speech(&messenger);
    plugins::AudioPlayerPlugin audio(&messenger);

    PushMessaging messaging(&messenger);
    // Initialization fails with "not-configured". After that, isConfigured reads false without
    // waiting, and requestPermission fails with the same code.
    EXPECT_EQ(failureCode(messaging.initialize()), "not-configured");
    EXPECT_FALSE(messaging.isConfigured());
    EXPECT_EQ(failureCode(messaging.requestPermission()), "not-configured");

    SpeechRecognizer recognizer(&messenger);
    // A recognizer that cannot start answers false from initialize and nullopt from listenOnce,
    // instead of failing the call.
    EXPECT_FALSE(waitFor(recognizer.initialize()));
    EXPECT_EQ(waitFor(recognizer.listenOnce()), std::nullopt);

    TextToSpeech tts(&messenger);
    // Engines are counted through Qt directly, so the test holds on machines with and without an
    // engine.
    const bool engine = !QTextToSpeech::availableEngines().isEmpty();
    const bool available = waitFor(tts.isAvailable());
    // The plugin may report the service as available only when Qt lists at least one engine; an
    // engine with the service still unavailable is allowed.
    EXPECT_TRUE(engine || !available);
    if (!engine) {
        // The failure is checked only where no engine exists; with an engine, the outcome depends
        // on the machine.
        EXPECT_EQ(failureCode(tts.speak("Привет")), "unavailable");
    }

    AudioPlayer player(&messenger);
    // A path that contains ".." is refused with "invalid-source", so no source is loaded.
    EXPECT_EQ(failureCode(player.setSource("/etc/../etc/passwd")), "invalid-source");
    // Nothing was loaded by the refused setSource, so resume fails with "no-source".
    EXPECT_EQ(failureCode(player.resume()), "no-source");
    EXPECT_EQ(waitFor(player.duration()), std::nullopt);
}

// The plugin reads its fixes from an NMEA file through NmeaRouteSourceFactory. Permission, service
// state, current position, last known position and the stream all answer from that recorded route.
TEST(PlatformWithPlugins, LocationOverAReplayedRoute) {
    QTemporaryDir dir;
    const QString route = dir.filePath("route.nmea");
    {
        QFile file(route);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two fixes 200 ms apart near Manezhnaya square.
        file.write("$GPGGA,100000.00,5545.3540,N,03736.9300,E,1,08,1.0,150.0,M,14.0,M,,*6D\r\n"
                   "$GPRMC,100000.00,A,5545.3540,N,03736.9300,E,10.0,0.0,150524,,,A*61\r\n"
                   "$GPGGA,100000.20,5545.4140,N,03736.9300,E,1,08,1.0,150.0,M,14.0,M,,*6C\r\n"
                   "$GPRMC,100000.20,A,5545.4140,N,03736.9300,E,10.0,0.0,150524,,,A*60\r\n");
    }
    // The QFile was closed when the block above ended, so the route is on disk before the plugin
    // reads it.
    runtime::LocalMessenger messenger;
    plugins::LocationPlugin plugin(&messenger,
                                   std::make_unique<plugins::NmeaRouteSourceFactory>(route));
    DeviceLocation location(&messenger);
    // With a replayed route, permission reads as whileInUse and the service as enabled, without
    // any prompt.
    EXPECT_EQ(waitFor(location.checkPermission()), LocationPermission::whileInUse);
    EXPECT_TRUE(waitFor(location.isLocationServiceEnabled()));
    // The 5 s limit bounds the wait for a first fix; the two fixes in the route lie 200 ms apart.
    const DevicePosition first = waitFor(location.getCurrentPosition(LocationAccuracy::high, 5s));
    EXPECT_NEAR(first.latitude, 55.7559, 1e-3);
    EXPECT_NEAR(first.longitude, 37.6155, 1e-3);
    EXPECT_GT(first.accuracy, 0);
    // Fixes that come from a replayed route carry the mocked flag.
    EXPECT_TRUE(first.isMocked);
    // Once getCurrentPosition has produced a fix, a last known position exists.
    EXPECT_TRUE(waitFor(location.getLastKnownPosition()).has_value());

    auto stream = location.positionStream();
    // next waits up to 5 s and yields either a position or an error item.
    const auto item = waitFor(stream->next(5s));
    ASSERT_EQ(item.kind, PositionStream::Item::Kind::Position)
        << (item.error ? item.error->toString().toStdString() : std::string());
    // The stream's position is checked with a wider tolerance than the first fix.
    EXPECT_NEAR(item.position->latitude, 55.757, 2e-3);
    // This desktop has no settings page to open, so the answer is false.
    EXPECT_FALSE(waitFor(location.openAppSettings()));
}

}  // namespace
}  // namespace korvanta
