// The host program's window and registration: the 16 plug-ins in their fixed order, the
// window keeping its frame when the runtime's view is installed, the permissions channel on
// the engine's messenger, the application library started end to end, and the program ending
// when its last window closes.
#include "host/app_delegate.h"
#include "host/generated_plugin_registrant.h"
#include "host/main_app_window.h"
#include "tests/plugins/method_call_helper.h"

#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvanta::host {
namespace {

using testing::callMethod;

const QStringList kPluginKeys = {
    "DeepLinksPlugin",     "AudioPlayerPlugin",  "ConnectivityPlugin",
    "FileSelectorPlugin",  "AnalyticsPlugin",    "FirebaseCorePlugin",
    "PushMessagingPlugin", "BluetoothLePlugin",  "TextToSpeechPlugin",
    "LocationPlugin",      "BarcodeScannerPlugin", "SharePlugin",
    "PreferencesPlugin",   "SpeechRecognitionPlugin", "SqlitePlugin",
    "UrlLauncherPlugin",   "ContactPickerPlugin",
};
const QStringList kPluginChannels = {
    "korvanta/deep_links",    "korvanta/audio_player",   "korvanta/connectivity",
    "korvanta/file_selector", "korvanta/analytics",      "korvanta/firebase_core",
    "korvanta/push_messaging", "korvanta/bluetooth_le",  "korvanta/text_to_speech",
    "korvanta/location",      "korvanta/barcode_scanner", "korvanta/share",
    "korvanta/preferences",   "korvanta/speech_recognition", "korvanta/sqlite",
    "korvanta/url_launcher",  "korvanta/contact_picker",
};

// Never asked in these tests.
class NoPrompt : public PermissionPrompt {
public:
    void ask(PermissionKind /*kind*/, PromptCallback done) override {
        ADD_FAILURE() << "unexpected prompt";
        done(PromptAnswer::Dismissed);
    }
};

std::unique_ptr<MainAppWindow> makeWindow(const QTemporaryDir& dir) {
    return std::make_unique<MainAppWindow>(
        std::make_unique<PermissionStore>(dir.filePath("permissions.json")),
        std::make_unique<NoPrompt>());
}

TEST(GeneratedPluginRegistrant, RegistersTheSixteenPluginsInOrder) {
    runtime::LocalMessenger messenger;
    runtime::PluginRegistry registry(&messenger, nullptr);
    RegisterGeneratedPlugins(&registry);
    EXPECT_EQ(registry.registeredPluginKeys(), kPluginKeys);
    for (const QString& channel : kPluginChannels) {
        EXPECT_TRUE(messenger.hasMessageHandler(channel)) << channel.toStdString();
    }
}

TEST(MainAppWindowTest, SetUpInstallsTheRuntimeAndKeepsTheFrame) {
    QTemporaryDir dir;
    auto window = makeWindow(dir);
    EXPECT_EQ(window->windowTitle(), "Korvanta");
    EXPECT_EQ(window->size(), MainAppWindow::kDefaultSize);
    // A frame of the user's own (the window is resizable) survives the set-up too.
    window->setGeometry(40, 30, 500, 700);
    const QRect frame = window->geometry();

    window->setUp();
    runtime::ViewController* controller = window->viewController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(window->centralWidget(), controller);
    EXPECT_EQ(window->geometry(), frame);
    EXPECT_EQ(controller->registeredPluginKeys(), kPluginKeys);
    runtime::BinaryMessenger* messenger = controller->engineMessenger();
    EXPECT_TRUE(messenger->hasMessageHandler(PermissionsChannel::kChannelName));
    EXPECT_EQ(callMethod(messenger, PermissionsChannel::kChannelName, "checkMicrophone").value,
              QVariant(QStringLiteral("notDetermined")));

    window->setUp();  // a second set-up changes nothing
    EXPECT_EQ(window->viewController(), controller);

    window->show();
    testing::drainEvents();
    EXPECT_EQ(window->size(), frame.size());
    EXPECT_EQ(controller->size(), window->centralWidget()->size());
}

TEST(MainAppWindowTest, StartsTheApplicationLibraryInsideTheWindow) {
    QTemporaryDir dir;
    if (!QFileInfo::exists(runtime::ViewController::defaultAppLibraryPath())) {
        GTEST_SKIP() << "the application library is not built";
    }
    auto window = makeWindow(dir);
    window->setUp();
    window->show();
    runtime::ViewController* controller = window->viewController();
    QSignalSpy started(controller, &runtime::ViewController::appStarted);
    QSignalSpy failed(controller, &runtime::ViewController::appFailed);
    window->startApp();
    ASSERT_TRUE(testing::spinUntil([&] { return !started.isEmpty() || !failed.isEmpty(); }));
    ASSERT_TRUE(failed.isEmpty()) << controller->loadError().toStdString();
    // The application's start-up is asynchronous: its root view arrives a few turns later.
    ASSERT_TRUE(testing::spinUntil([&] { return controller->rootWidget() != nullptr; }));
    EXPECT_TRUE(controller->isAncestorOf(controller->rootWidget()));
    testing::drainEvents();
    EXPECT_EQ(window->size(), MainAppWindow::kDefaultSize);
}

TEST(AppDelegateTest, ClosingTheLastWindowEndsTheProgram) {
    const AppDelegate delegate;
    EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_TRUE(delegate.applicationSupportsSecureRestorableState());
    QApplication::setQuitOnLastWindowClosed(false);
    delegate.install(*qApp);
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

    QTemporaryDir dir;
    auto window = makeWindow(dir);
    window->setUp();
    window->show();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QTimer::singleShot(0, window.get(), [&window] { window->close(); });
    // Should the close not end the loop, end it anyway with a status the test refuses.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    const int status = QApplication::exec();
    watchdog.stop();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lastClosed.count(), 1);
}

}  // namespace
}  // namespace korvanta::host
