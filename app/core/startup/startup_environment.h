// StartupEnvironment: what the start-up sequence (appMain) needs from the outside world, one
// function per step, so that tests run the real sequence against fakes. The application's own
// environment is desktopStartupEnvironment() (desktop_startup_environment.h).
#pragma once

#include "platform/async/task.h"
#include "platform/config/env_config.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace korvanta {

struct StartupEnvironment {
    // Step 2: initialise the translation layer (loads the locale kept from the last run).
    std::function<void()> initializeTranslations;
    // Step 3: load the configuration asset; throws when it is missing or empty.
    std::function<platform::config::EnvConfig()> loadConfiguration;
    // Step 4: initialise the backend client with the URL and the public key.
    std::function<Task<void>(QString url, QString anonKey)> initializeBackend;
    // Step 5: initialise push messaging; throws when it cannot (not configured).
    std::function<Task<void>()> initializePushMessaging;
    // Step 6: point the box store at its folder (creating it), then open one box.
    std::function<void()> prepareBoxStore;
    std::function<Task<void>(QString name)> openBox;
    // Step 7: the system bar style (cannot fail).
    std::function<void()> setSystemBarStyle;
    // Step 8: allow portrait orientations only.
    std::function<Task<void>()> setPreferredOrientations;
    // Step 10: build the root view and hand it to the runtime.
    std::function<QWidget*()> buildRootView;
    std::function<void(QWidget* root)> runApp;
    // The later permission request: the system notification permission (answers its status)
    // and the push-messaging permission.
    std::function<Task<QString>()> requestNotificationPermission;
    std::function<Task<void>()> requestPushPermission;
    // Owns the permission request that runs after start-up; it is dropped when this goes.
    QPointer<QObject> owner;
};

// The boxes start-up opens, in order.
inline const QStringList kStartupBoxes{QStringLiteral("settings"), QStringLiteral("cache"),
                                       QStringLiteral("offline_posts"),
                                       QStringLiteral("offline_regions")};

}  // namespace korvanta
