// The host program's window and registration: the 16 plug-ins in their fixed order, the
// window keeping its frame when the runtime's view is installed, the permissions channel on
// the engine's messenger, the application library started end to end (against a backend of the
// test's own that never answers, so the program also ends with a request still pending), and
// the program ending when its last window closes.
#include "host/app_delegate.h"
#include "host/generated_plugin_registrant.h"
#include "host/main_app_window.h"
#include "runtime/deferred_plugin.h"
#include "tests/plugins/method_call_helper.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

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

// A backend that takes connections and never answers: every request to it stays pending.
class SilentBackend {
public:
    SilentBackend() {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                socket->setParent(&server_);
            }
        });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    int connections_ = 0;
};

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) {
            previous_ = qgetenv(name);
        }
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (previous_) {
            qputenv(name_, *previous_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> previous_;
};

// The first size on the screen the tests run on.
QSize firstSize() {
    return MainAppWindow::firstFrame(QGuiApplication::primaryScreen()->availableGeometry()).size();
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

// The plug-ins loaded on first use: each module of the build loads on a first message and its
// plug-in answers on every channel it is deferred for.
TEST(GeneratedPluginRegistrant, DeferredPluginModulesLoadAndAnswerOnTheirChannels) {
    runtime::LocalMessenger messenger;
    runtime::PluginRegistry registry(&messenger, nullptr);
    RegisterGeneratedPlugins(&registry);
    ASSERT_EQ(deferredPluginModules().size(), 5);
    for (const DeferredPluginModule& module : deferredPluginModules()) {
        SCOPED_TRACE(module.key.toStdString());
        EXPECT_TRUE(QFileInfo::exists(runtime::DeferredPlugin::modulePath(module.module)));
        const QList<QObject*> owned = registry.registrarForPlugin(module.key)->ownedObjects();
        ASSERT_EQ(owned.size(), 1);
        auto* plugin = qobject_cast<runtime::DeferredPlugin*>(owned.front());
        ASSERT_NE(plugin, nullptr);
        EXPECT_FALSE(plugin->loaded());
        bool answered = false;
        messenger.send(module.channels.front(), QByteArray("not a method call"),
                       [&answered](std::optional<QByteArray>) { answered = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        EXPECT_TRUE(plugin->loaded());
        for (const QString& channel : module.channels) {
            EXPECT_TRUE(plugin->handles(channel)) << channel.toStdString();
        }
    }
}

TEST(MainAppWindowTest, SetUpInstallsTheRuntimeAndKeepsTheFrame) {
    QTemporaryDir dir;
    auto window = makeWindow(dir);
    EXPECT_EQ(window->windowTitle(), "Korvanta");
    EXPECT_EQ(window->size(), firstSize());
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
    EXPECT_TRUE(messenger->hasMessageHandler(runtime::channels::kPermissions));
    EXPECT_EQ(callMethod(messenger, runtime::channels::kPermissions, "checkMicrophone").value,
              QVariant(QStringLiteral("notDetermined")));

    window->setUp();  // a second set-up changes nothing
    EXPECT_EQ(window->viewController(), controller);

    window->show();
    testing::drainEvents();
    EXPECT_EQ(window->size(), frame.size());
    EXPECT_EQ(controller->size(), window->centralWidget()->size());
}

// The application reads its backend address from the environment before its built-in one, so it
// talks to the test's silent backend only; whatever it asks stays pending, and the window (and at
// the end the program) goes with the requests unanswered: nothing may crash or leak. The first
// window goes in the first moments of start-up, before any request reaches the backend; the
// second once the first page has asked.
TEST(MainAppWindowTest, StartsTheApplicationLibraryInsideTheWindow) {
    QTemporaryDir dir;
    if (!QFileInfo::exists(runtime::ViewController::defaultAppLibraryPath())) {
        GTEST_SKIP() << "the application library is not built";
    }
    SilentBackend backend;
    const ScopedEnvironment url("KORVANTA_SUPABASE_URL", backend.url().toLatin1());
    const ScopedEnvironment key("KORVANTA_SUPABASE_ANON_KEY", "test-anon-key");
    for (const bool untilAsked : {false, true}) {
        SCOPED_TRACE(untilAsked ? "closed with a request pending" : "closed during start-up");
        auto window = makeWindow(dir);
        window->setUp();
        window->show();
        runtime::ViewController* controller = window->viewController();
        QSignalSpy started(controller, &runtime::ViewController::appStarted);
        QSignalSpy failed(controller, &runtime::ViewController::appFailed);
        window->startApp();
        ASSERT_TRUE(testing::spinUntil([&] { return !started.isEmpty() || !failed.isEmpty(); }));
        ASSERT_TRUE(failed.isEmpty()) << controller->loadError().toStdString();
        if (untilAsked) {
            // The application's start-up is asynchronous: its root view arrives a few turns later.
            ASSERT_TRUE(testing::spinUntil([&] { return controller->rootWidget() != nullptr; }));
            EXPECT_TRUE(controller->isAncestorOf(controller->rootWidget()));
            testing::drainEvents();
            EXPECT_EQ(window->size(), firstSize());
            // The first page asks the backend for something, which never comes.
            EXPECT_TRUE(testing::spinUntil([&] { return backend.connections() > 0; }, 30000));
        }
        // The run (start-up, services, pending requests) goes with the window; what it left
        // queued must not reach the window's messenger afterwards.
        window.reset();
        testing::drainEvents();
    }
}

TEST(MainAppWindowTest, FirstFrameFitsTheScreenWithThePhoneWidth) {
    struct Case {
        const char* name;
        QRect available;
        QRect frame;
    };
    const Case cases[] = {
        // A 1366x768 laptop with a 32-pixel panel: the default height does not fit.
        {"laptop", QRect(0, 32, 1366, 736), QRect(473, 56, 420, 688)},
        {"tall screen", QRect(0, 0, 1920, 1200), QRect(750, 170, 420, 860)},
        // Lower than the minimum: the minimum height, with the title bar on the screen.
        {"low screen", QRect(0, 0, 800, 480), QRect(190, 0, 420, 600)},
        {"narrow screen", QRect(0, 0, 340, 480), QRect(0, 0, 360, 600)},
        {"second screen", QRect(1920, 0, 1280, 1024), QRect(2350, 82, 420, 860)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainAppWindow::firstFrame(c.available), c.frame) << c.name;
        EXPECT_GE(c.frame.width(), MainAppWindow::kMinimumSize.width()) << c.name;
    }
}

TEST(MainAppWindowTest, TheMinimumSizeHolds) {
    QTemporaryDir dir;
    auto window = makeWindow(dir);
    window->setUp();
    window->show();
    EXPECT_EQ(window->minimumSize(), MainAppWindow::kMinimumSize);
    window->resize(200, 300);
    testing::drainEvents();
    EXPECT_EQ(window->size(), MainAppWindow::kMinimumSize);
}

TEST(MainAppWindowTest, RemembersItsFrameBetweenRuns) {
    QTemporaryDir dir;
    const QString file = dir.filePath("window.ini");
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect chosen(available.left() + 30, available.top() + 20, 380, 610);
    {
        auto window = makeWindow(dir);
        window->rememberGeometryIn(file);  // nothing saved yet: the first frame stays
        EXPECT_EQ(window->size(), firstSize());
        window->setUp();
        window->show();
        window->setGeometry(chosen);
        testing::drainEvents();
        window->close();
    }
    ASSERT_TRUE(QFileInfo::exists(file));
    {
        auto window = makeWindow(dir);
        window->rememberGeometryIn(file);
        window->setUp();
        window->show();
        testing::drainEvents();
        EXPECT_EQ(window->geometry(), chosen);
    }
    // A damaged file is ignored.
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("window/geometry", QByteArray("not a frame"));
    }
    auto window = makeWindow(dir);
    window->rememberGeometryIn(file);
    EXPECT_EQ(window->size(), firstSize());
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
