#include "core/startup/app_startup.h"

#include "core/startup/backend_config.h"
#include "platform/async/sleep.h"
#include "platform/async/task_scope.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"

#include <QCoreApplication>
#include <QWidget>

#include <chrono>
#include <exception>
#include <optional>

namespace korvanta {

namespace {

using namespace std::chrono_literals;

QString withError(const char* prefix, std::exception_ptr error) {
    return QString::fromUtf8(prefix) + errorText(error);
}

Task<void> requestPushPermissionLater(bool pushMessagingReady, StartupEnvironment environment) {
    // A later turn: the view tree is in the runtime's hands before anything is asked.
    co_await sleepFor(0ms);
    co_await requestInitialPushPermission(pushMessagingReady, std::move(environment));
}

}  // namespace

Task<void> appMain(StartupEnvironment environment) {
    // 1. The UI binding: the application object must exist before anything else runs.
    if (!QCoreApplication::instance()) {
        throw StateError(QStringLiteral("Start-up needs the application object"));
    }

    // 2. Translations; a failure leaves the keys showing but start-up goes on.
    try {
        environment.initializeTranslations();
    } catch (...) {
        AppLogger::error(withError(kTranslationsFailedLog, std::current_exception()));
    }

    // 3. Configuration; without it there is no backend to talk to, so start-up ends here.
    platform::config::EnvConfig config;
    try {
        config = environment.loadConfiguration();
    } catch (...) {
        AppLogger::error(withError(kConfigMissingLog, std::current_exception()));
        throw;
    }

    // 4. The backend client. Only the two keys are read, and neither is ever logged.
    try {
        const std::optional<QString> url = config.get(QString::fromLatin1(kBackendUrlKey));
        const std::optional<QString> anonKey = config.get(QString::fromLatin1(kBackendAnonKeyKey));
        if (!url || !anonKey) {
            throw StateError(QString::fromUtf8(kMissingBackendKeysMessage));
        }
        co_await environment.initializeBackend(*url, *anonKey);
    } catch (...) {
        AppLogger::error(withError(kBackendFailedLog, std::current_exception()));
        throw;
    }

    // 5. Push messaging; without it the permission request takes the system path.
    bool pushMessagingReady = false;
    try {
        co_await environment.initializePushMessaging();
        pushMessagingReady = true;
    } catch (...) {
        AppLogger::warning(withError(kPushSkippedLog, std::current_exception()));
    }

    // 6. The boxes, in order; the ones opened before a failure stay open, the rest open on
    // first use.
    try {
        environment.prepareBoxStore();
        for (const QString& name : kStartupBoxes) {
            co_await environment.openBox(name);
        }
    } catch (...) {
        AppLogger::error(withError(kBoxStoreFailedLog, std::current_exception()));
    }

    // 7. System bars (nothing that can fail; guarded all the same so start-up goes on).
    try {
        environment.setSystemBarStyle();
    } catch (...) {
        AppLogger::warning(withError("System bar style failed: ", std::current_exception()));
    }

    // 8. Orientation.
    try {
        co_await environment.setPreferredOrientations();
    } catch (...) {
        AppLogger::warning(withError(kOrientationFailedLog, std::current_exception()));
    }

    // 9.
    AppLogger::info(QString::fromUtf8(kStartupReachedViewLog));

    // 10. The view tree.
    QWidget* root = environment.buildRootView();
    environment.runApp(root);

    // 11. The permission request, on a later turn, at every start.
    QObject* owner = environment.owner ? environment.owner.data() : QCoreApplication::instance();
    launchIn(owner, requestPushPermissionLater(pushMessagingReady, std::move(environment)));
}

Task<void> requestInitialPushPermission(bool pushMessagingReady, StartupEnvironment environment) {
    try {
        if (!pushMessagingReady) {
            const QString status = co_await environment.requestNotificationPermission();
            AppLogger::info(QString::fromUtf8(kNativePermissionLog) + status);
            co_return;
        }
        // Alert, badge and sound; the answer is not used.
        co_await environment.requestPushPermission();
    } catch (...) {
        AppLogger::warning(withError(kPushPermissionFailedLog, std::current_exception()));
    }
}

}  // namespace korvanta
