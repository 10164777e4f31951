// Start-up against fakes: the order of the steps, the failures that end it (configuration,
// backend keys, backend client) without a view, the failures it only logs (translations, push
// messaging, boxes, orientation, the permission request), and the permission request on a
// later turn through push messaging or the system path.
#include "core/channels/platform_exception.h"
#include "core/startup/app_startup.h"
#include "desktop_startup_environment.h"
#include "platform/async/sleep.h"
#include "platform/async/wait_for.h"
#include "platform/boxes/box_store.h"
#include "platform/boxes/crc32.h"
#include "platform/boxes/frame_codec.h"
#include "routing/app_redirect.h"
#include "shared/services/app_settings_store.h"
#include "platform/core/exception.h"
#include "platform/log/log_capture.h"
#include "tests/support/fake_channel.h"

#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using platform::async::waitFor;
using platform::boxes::BoxStore;
using platform::log::CapturedMessage;
using platform::log::LogCapture;

// A task that completes at once; it is the successful answer of each fake step.
Task<void> done() {
    co_return;
}

Task<void> failing(std::exception_ptr error) {
    std::rethrow_exception(error);
    // Never reached; it makes the function a coroutine returning Task<void>, so the rethrow
    // happens inside the coroutine body.
    co_return;
}

// Suspends on the event loop for the delay instead of blocking the thread.
Task<void> pause(std::chrono::milliseconds delay) {
    co_await sleepFor(delay);
}

// Same as failing, but typed for the permission request, which answers with text.
Task<QString> failingText(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return QString();
}

// The box is opened in the test's own store, so later checks can see which boxes start-up opened.
Task<void> openIn(BoxStore* store, QString name) {
    co_await store->open(std::move(name));
}

// Wraps an exception value so each error field can be set in one line.
template <class E>
std::exception_ptr error(E e) {
    return std::make_exception_ptr(std::move(e));
}

class StartupTest : public ::testing::Test {
protected:
    // Each test gets a fresh directory holding the config path and the box folder; the store is
    // created here, but no box opens until start-up asks.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        configPath = dir.filePath("public.env");
        boxDir = dir.filePath("boxes");
        store = std::make_unique<BoxStore>(boxDir);
    }

    void writeConfig(const QByteArray& text) {
        QFile file(configPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Each fake appends its step name to calls, which lets the order be compared. A fake fails
    // when its error field is set, and otherwise succeeds at once.
    StartupEnvironment environment() {
        StartupEnvironment env;
        // This step throws right away, unlike the task-returning steps, which fail only when
        // awaited.
        env.initializeTranslations = [this] {
            calls << "translations";
            if (translationsError) {
                std::rethrow_exception(translationsError);
            }
        };
        env.loadConfiguration = [this] {
            calls << "config";
            // The real EnvConfig parser reads the file, so the missing, empty and keyless cases go
            // through real parsing.
            return platform::config::EnvConfig::load(configPath);
        };
        env.initializeBackend = [this](QString url, QString key) {
            calls << "backend";
            // The URL and key are kept to check what start-up passes on after reading the
            // configuration.
            backendUrl = url;
            backendKey = key;
            return backendError ? failing(backendError) : done();
        };
        env.initializePushMessaging = [this] {
            calls << "push";
            return pushError ? failing(pushError) : done();
        };
        env.prepareBoxStore = [this] { calls << "prepareBoxes"; };
        env.openBox = [this](QString name) {
            calls << "box:" + name;
            return openIn(store.get(), name);
        };
        env.setSystemBarStyle = [this] { calls << "systemBars"; };
        env.setPreferredOrientations = [this] {
            calls << "orientation";
            return orientationError ? failing(orientationError) : done();
        };
        env.buildRootView = [this]() -> QWidget* {
            calls << "view";
            // Records whether the reached-view log line was already written at the moment the view
            // is built.
            infoBeforeView = log.contains(QString::fromUtf8(kStartupReachedViewLog));
            return new QWidget;
        };
        env.runApp = [this](QWidget* root) {
            calls << "runApp";
            // The root widget is owned here and deleted after the test; a non-null shown means the
            // application was run.
            shown.reset(root);
        };
        env.requestNotificationPermission = [this] {
            calls << "notificationPermission";
            // Without an injected error, the real system request is used; in this setup it reports
            // "granted", as a later test checks.
            return permissionError ? failingText(permissionError) : requestSystemNotificationPermission();
        };
        env.requestPushPermission = [this] {
            calls << "pushPermission";
            return done();
        };
        // The permission request scheduled for a later turn is tied to this owner; when the owner
        // is destroyed, the request is dropped.
        env.owner = &owner;
        return env;
    }

    // Runs start-up; answers the text of the failure that ended it, if any.
    std::optional<QString> start() {
        try {
            // Any exception out of appMain is turned into its text by errorText; a normal return
            // gives nullopt.
            waitFor(appMain(environment()));
        } catch (...) {
            return errorText(std::current_exception());
        }
        return std::nullopt;
    }

    // Lets the turns after start-up run: the permission request waits for a zero-delay timer,
    // which fires before this one (timers of one delay fire in the order they were started), and
    // every fake here answers at once; the few turns after it let anything it queued through.
    void laterTurns() {
        waitFor(pause(0ms));
        testing::drain();
    }

    // Returns the first captured message that contains the text, together with its type, so tests
    // can check severity as well as presence.
    std::optional<CapturedMessage> logged(const QString& text) const {
        for (const CapturedMessage& message : log.messages()) {
            if (message.text.contains(text)) {
                return message;
            }
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
    QString configPath;
    QString boxDir;
    std::unique_ptr<BoxStore> store;
    LogCapture log;
    QObject owner;
    QStringList calls;
    QString backendUrl;
    QString backendKey;
    std::exception_ptr translationsError;
    std::exception_ptr backendError;
    std::exception_ptr pushError;
    std::exception_ptr orientationError;
    std::exception_ptr permissionError;
    bool infoBeforeView = false;
    std::unique_ptr<QWidget> shown;
};

// Both backend keys are set, and the extra key shows that unrelated entries are ignored.
const QByteArray kGoodConfig =
    "SUPABASE_URL=http://127.0.0.1:54321\nSUPABASE_ANON_KEY=public-anon-key\nOTHER=1\n";

TEST_F(StartupTest, RunsTheStepsInOrderAndAsksPushMessagingLater) {
    writeConfig(kGoodConfig);
    EXPECT_EQ(start(), std::nullopt);
    // The boxes open one at a time in a fixed order: settings, cache, offline_posts,
    // offline_regions. They come after prepareBoxes and before the system bars, orientation and
    // view.
    EXPECT_EQ(calls, QStringList({"translations", "config", "backend", "push", "prepareBoxes",
                                  "box:settings", "box:cache", "box:offline_posts",
                                  "box:offline_regions", "systemBars", "orientation", "view",
                                  "runApp"}));
    EXPECT_EQ(backendUrl, "http://127.0.0.1:54321");
    EXPECT_EQ(backendKey, "public-anon-key");
    // The start-up log line is written before the view is built.
    EXPECT_TRUE(infoBeforeView);
    EXPECT_NE(shown, nullptr);
    for (const char* box : {"settings", "cache", "offline_posts", "offline_regions"}) {
        EXPECT_TRUE(store->isOpen(box)) << box;
    }
    // The permission request waits for a later turn of the event loop.
    EXPECT_FALSE(calls.contains("pushPermission"));
    // The request was checked as not yet made, because appMain returns before the later turn runs.
    laterTurns();
    EXPECT_TRUE(calls.contains("pushPermission"));
    // Push messaging initialized without error, so only the push path is taken, never the system
    // request.
    EXPECT_FALSE(calls.contains("notificationPermission"));
    // The key is never written to the log.
    EXPECT_FALSE(log.contains("public-anon-key"));
}

TEST_F(StartupTest, MissingOrEmptyConfigurationEndsStartUpWithoutAView) {
    // There are three cases: no file, an empty file, and a file with only whitespace; each must
    // end start-up.
    const std::optional<QByteArray> cases[] = {std::nullopt, QByteArray(), QByteArray(" \n\t\n")};
    for (const std::optional<QByteArray>& content : cases) {
        SCOPED_TRACE(content ? content->toStdString() : "(no file)");
        // The file from the previous case is removed, since the first case needs no file at all.
        QFile::remove(configPath);
        if (content) {
            writeConfig(*content);
        }
        // Calls and log are cleared for each case, so the checks see only this run.
        calls.clear();
        log.clear();
        const std::optional<QString> failure = start();
        ASSERT_TRUE(failure.has_value());
        const std::optional<CapturedMessage> entry =
            logged(QString::fromUtf8(kConfigMissingLog) + *failure);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->type, QtCriticalMsg);
        // Nothing after loading the configuration runs, and no request is scheduled for later
        // turns.
        EXPECT_EQ(calls, QStringList({"translations", "config"}));
        EXPECT_EQ(shown, nullptr);
        laterTurns();
        EXPECT_FALSE(calls.contains("notificationPermission"));
    }
}

TEST_F(StartupTest, MissingOrEmptyBackendKeysAreAStateErrorWithoutBackendOrView) {
    // The cases are an empty key, a missing key, an empty URL and a missing URL; all four give the
    // same StateError text.
    const QByteArray cases[] = {
        "SUPABASE_URL=http://127.0.0.1:54321\nSUPABASE_ANON_KEY=\n",
        "SUPABASE_URL=http://127.0.0.1:54321\n",
        "SUPABASE_URL=\nSUPABASE_ANON_KEY=key\n",
        "SUPABASE_ANON_KEY=key\nOTHER=x\n",
    };
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.toStdString());
        writeConfig(content);
        calls.clear();
        log.clear();
        const std::optional<QString> failure = start();
        const QString expected =
            QStringLiteral("Bad state: SUPABASE_URL / SUPABASE_ANON_KEY are required in .env");
        // A StateError renders with the "Bad state: " prefix, both as the failure and in the log
        // line.
        EXPECT_EQ(failure, expected);
        EXPECT_TRUE(log.contains(QString::fromUtf8(kBackendFailedLog) + expected));
        // The keys are checked before the backend is called, so the backend never runs.
        EXPECT_FALSE(calls.contains("backend"));
        EXPECT_FALSE(calls.contains("view"));
        EXPECT_EQ(shown, nullptr);
    }
}

TEST_F(StartupTest, BackendFailureEndsStartUpWithoutAView) {
    writeConfig(kGoodConfig);
    // The backend step throws, and its rendered text becomes both the failure and the logged
    // reason.
    backendError = error(StateError("Supabase is already initialized"));
    const std::optional<QString> failure = start();
    EXPECT_EQ(failure, "Bad state: Supabase is already initialized");
    EXPECT_TRUE(log.contains("Supabase init failed: Bad state: Supabase is already initialized"));
    // The backend is the last step reached, so push, boxes and the view never run.
    EXPECT_EQ(calls.last(), "backend");
    EXPECT_EQ(shown, nullptr);
}

TEST_F(StartupTest, PushMessagingNotConfiguredTakesTheSystemPermissionPath) {
    writeConfig(kGoodConfig);
    // A "not-configured" push failure does not end start-up; it switches the later permission
    // request to the system path.
    pushError = error(PlatformException("not-configured", "Firebase is not configured on this platform"));
    EXPECT_EQ(start(), std::nullopt);
    const std::optional<CapturedMessage> skipped = logged(
        "Firebase initialize skipped: PlatformException(not-configured, Firebase is not "
        "configured on this platform");
    ASSERT_TRUE(skipped.has_value());
    // The skip is logged as a warning, and the view is still shown.
    EXPECT_EQ(skipped->type, QtWarningMsg);
    EXPECT_NE(shown, nullptr);
    EXPECT_FALSE(calls.contains("notificationPermission"));
    laterTurns();
    EXPECT_TRUE(calls.contains("notificationPermission"));
    EXPECT_FALSE(calls.contains("pushPermission"));
    EXPECT_TRUE(log.contains("Native notification permission status: granted"));
}

TEST_F(StartupTest, AFailedPermissionRequestIsOnlyLogged) {
    writeConfig(kGoodConfig);
    // A PlatformException with only a code is enough to take the system path.
    pushError = error(PlatformException("not-configured"));
    permissionError = error(Exception("no permission service"));
    EXPECT_EQ(start(), std::nullopt);
    laterTurns();
    const std::optional<CapturedMessage> entry =
        logged("Push permission request failed: Exception: no permission service");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->type, QtWarningMsg);
    // When the request fails, the native status line is never written.
    EXPECT_FALSE(log.contains(kNativePermissionLog));
}

TEST_F(StartupTest, ThirdBoxFailingLeavesTheFirstTwoOpenAndTheAppRunning) {
    writeConfig(kGoodConfig);
    // Another holder of "offline_posts" keeps its lock: our opening of it fails.
    BoxStore holder(boxDir);
    // The holder keeps the lock on offline_posts, so start-up's own attempt to open it fails.
    waitFor(holder.open("offline_posts"));
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_TRUE(store->isOpen("settings"));
    EXPECT_TRUE(store->isOpen("cache"));
    EXPECT_FALSE(store->isOpen("offline_posts"));
    EXPECT_FALSE(store->isOpen("offline_regions"));
    // After the failing box, the remaining box is not tried. The failure is logged as critical,
    // yet the application still runs.
    EXPECT_FALSE(calls.contains("box:offline_regions"));
    const std::optional<CapturedMessage> entry = logged(kBoxStoreFailedLog);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->type, QtCriticalMsg);
    EXPECT_NE(shown, nullptr);
}

// A settings box spoiled by a flipped bit and by an entry of a value type no build writes still
// opens at start-up with everything else in it: a user who accepted the terms is not sent back to
// the terms page.
TEST_F(StartupTest, ADamagedSettingsBoxOpensWithItsOtherEntries) {
    writeConfig(kGoodConfig);
    using platform::boxes::Box;
    using platform::boxes::BoxKey;
    using platform::boxes::BoxValue;
    using platform::boxes::FrameCodec;
    const BoxValue locale("ru");
    const BoxValue accepted(true);
    const BoxValue other("value");
    // A good frame for "settings.theme" is encoded and then damaged by inverting one bit.
    QByteArray spoiled = FrameCodec::encodeFrame(BoxKey("settings.theme"), &other);
    spoiled[spoiled.size() - 7] = static_cast<char>(spoiled[spoiled.size() - 7] ^ 0x08);
    // A text key "k" and the unknown type byte 0x63, under a checksum that holds.
    QByteArray unknown = QByteArray::fromHex("0c000000" "01016b63");
    // The checksum covers the eight bytes of the frame.
    const quint32 crc = platform::boxes::crc32(unknown.constData(), unknown.size());
    unknown.append(QByteArray(4, Qt::Uninitialized));
    // The frame is grown to twelve bytes, and the checksum is stored little-endian at offset 8,
    // right after the bytes it covers.
    qToLittleEndian(crc, unknown.data() + 8);
    ASSERT_TRUE(QDir().mkpath(boxDir));
    QFile file(Box::dataFilePath(boxDir, "settings"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds the good locale, the damaged frame, the unknown-type frame, then the good
    // terms entry. The last entry being read shows that reading goes on past the bad frames.
    file.write(FrameCodec::encodeFrame(BoxKey("preferred_locale"), &locale) + spoiled + unknown +
               FrameCodec::encodeFrame(BoxKey("eula_accepted"), &accepted));
    file.close();

    EXPECT_EQ(start(), std::nullopt);
    EXPECT_TRUE(store->isOpen("settings"));
    // Neither bad frame makes the box fail to open.
    EXPECT_FALSE(logged(kBoxStoreFailedLog).has_value());
    const AppSettingsStore settings(store.get());
    EXPECT_TRUE(settings.get(settings_keys::eulaAccepted));
    EXPECT_EQ(settings.get(settings_keys::preferredLocale), "ru");
    // With the terms accepted, no redirect is given for "/map".
    EXPECT_EQ(appRedirect("/map", true, settings.get(settings_keys::eulaAccepted)), std::nullopt);
}

TEST_F(StartupTest, TranslationAndOrientationFailuresAreLoggedAndStartUpGoesOn) {
    writeConfig(kGoodConfig);
    // Translations fail with a FormatException and orientation with a plain Exception; both are
    // logged at their own severity and the view is still shown.
    translationsError = error(FormatException("Translation file is not valid JSON"));
    orientationError = error(Exception("rotation locked"));
    EXPECT_EQ(start(), std::nullopt);
    const auto translations = logged(
        "Translation layer initialization failed: FormatException: Translation file is not valid JSON");
    ASSERT_TRUE(translations.has_value());
    EXPECT_EQ(translations->type, QtCriticalMsg);
    const auto orientation = logged("Orientation setup failed: Exception: rotation locked");
    ASSERT_TRUE(orientation.has_value());
    EXPECT_EQ(orientation->type, QtWarningMsg);
    EXPECT_NE(shown, nullptr);
}

TEST_F(StartupTest, PermissionRequestIsDroppedWhenItsOwnerGoes) {
    writeConfig(kGoodConfig);
    // The environment is built by hand, so the owner can be swapped for one the test destroys.
    auto env = environment();
    auto shortLived = std::make_unique<QObject>();
    env.owner = shortLived.get();
    // appMain is awaited directly instead of through start(), so the modified environment is used.
    waitFor(appMain(std::move(env)));
    // The owner is destroyed after start-up returns but before the later turn, so the scheduled
    // request must never run.
    shortLived.reset();
    laterTurns();
    EXPECT_FALSE(calls.contains("pushPermission"));
}

}  // namespace
}  // namespace korvanta
