/*
 * Fills a StartupEnvironment with callbacks that carry out the desktop's start-up steps against an
 * AppServices object. Callbacks that reach the services hold them only through a QPointer, so
 * after the services are destroyed they throw a StateError or skip their work. The coroutine
 * helpers take their arguments by value, so the arguments stay valid across suspension. A single
 * PushMessaging object is shared by the push initialization callback and the push permission
 * callback.
 */
#include "desktop_startup_environment.h"

#include "app_services.h"
#include "core/startup/backend_config.h"
#include "core/channels/device_permissions.h"
#include "core/channels/push_messaging.h"
#include "core/runtime_context.h"
#include "platform/boxes/box_helper.h"
#include "platform/core/exception.h"
#include "platform/supabase/supabase_client.h"

#include <QDebug>
#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>

#include <memory>

namespace korvanta {

namespace {

using platform::boxes::BoxStore;

Task<void> initializeBackend(QString url, QString anonKey, QPointer<AppServices> services) {
    if (!services) {
        throw StateError(QStringLiteral("The application services are gone"));
    }
    platform::supabase::SupabaseOptions options;
    options.networkManager = &services->networkManager();
    // A signed-out start reads it instead of waiting for the keyring.
    options.keyringAbsenceFile = keyringAbsenceFile(*services);
    platform::supabase::SupabaseClient* client = co_await platform::supabase::SupabaseClient::initialize(
        std::move(url), std::move(anonKey), std::move(options));
    // Checked again after the await because the services may have been destroyed while the client
    // was initializing; in that case the client is not handed on.
    if (services) {
        services->setSupabaseClient(client);
    }
}

Task<void> initializePush(std::shared_ptr<PushMessaging> push) {
    co_await push->initialize();
}

Task<void> requestPush(std::shared_ptr<PushMessaging> push) {
    co_await push->requestPermission(PushPermissionRequest{});
}

Task<void> openBox(QPointer<BoxStore> store, QString name) {
    if (!store) {
        throw StateError(QStringLiteral("The box store is gone"));
    }
    co_await store->open(std::move(name));
}

Task<void> noOperation() {
    co_return;
}

}  // namespace

// Derived from the box store's directory, the same folder that prepareBoxStore creates.
QString keyringAbsenceFile(const AppServices& services) {
    return QDir(services.boxStore().directory()).filePath(QStringLiteral("keyring-absent-keys"));
}

Task<QString> requestSystemNotificationPermission() {
    DevicePermissions permissions;
    const PermissionStatus status = co_await permissions.requestNotification();
    // The status by its name alone ("granted").
    const QString text = permissionStatusText(status);
    // Keeps only the part after the last dot, so "a.b.granted" gives "granted"; a text without a
    // dot is returned whole.
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    co_return dot >= 0 ? text.mid(dot + 1) : text;
}

StartupEnvironment desktopStartupEnvironment(AppServices& services, RootViewFactory rootView) {
    StartupEnvironment env;
    QPointer<AppServices> owner(&services);
    // Kept alive by the captures of both push callbacks, so initialization and the permission
    // request act on the same object.
    auto push = std::make_shared<PushMessaging>();

    env.initializeTranslations = [owner] {
        if (owner) {
            owner->translator().initialize();
        }
    };
    // Layers the public asset, the user's file and the process environment; the configuration is
    // still returned when the services are gone, but it is then stored nowhere.
    env.loadConfiguration = [owner] {
        try {
            platform::config::EnvConfig config = loadLayeredConfiguration(
                QString::fromLatin1(kPublicEnvAsset), userConfigurationFile(), QProcessEnvironment::systemEnvironment());
            if (owner) {
                owner->setConfiguration(config);
            }
            return config;
        } catch (const Exception& error) {
            // Start-up ends here with nothing in the window: say why where a user sees it.
            qCritical().noquote() << "Korvanta cannot start:" << error.message();
            // Rethrown so start-up still stops; the log line is only an addition.
            throw;
        }
    };
    env.initializeBackend = [owner](QString url, QString anonKey) {
        return initializeBackend(std::move(url), std::move(anonKey), owner);
    };
    env.initializePushMessaging = [push] { return initializePush(push); };
    // Creates the box folder and registers the store with BoxHelper; mkpath also succeeds when the
    // folder already exists, and a folder that cannot be made stops start-up with an Exception
    // naming it.
    env.prepareBoxStore = [owner] {
        if (!owner) {
            throw StateError(QStringLiteral("The box store is gone"));
        }
        BoxStore& store = owner->boxStore();
        if (!QDir().mkpath(store.directory())) {
            throw Exception(QStringLiteral("Cannot create the box folder ") + store.directory());
        }
        platform::boxes::BoxHelper::setStore(&store);
    };
    env.openBox = [owner](QString name) {
        // A null pointer when the services are gone, which openBox turns into a StateError.
        return openBox(owner ? &owner->boxStore() : nullptr, std::move(name));
    };
    // The desktop has no system bars to style and no orientation to lock.
    env.setSystemBarStyle = [] {};
    // Returns an already finished task, so a caller that awaits it goes on at once.
    env.setPreferredOrientations = [] { return noOperation(); };
    // The factory is moved into the callback and receives the services' container, so the view
    // tree is built over the same providers as the rest of start-up.
    env.buildRootView = [owner, rootView = std::move(rootView)]() -> QWidget* {
        if (!owner) {
            throw StateError(QStringLiteral("The application services are gone"));
        }
        return rootView(owner->container());
    };
    env.runApp = [](QWidget* root) {
        if (runtime::AppContext* context = RuntimeContext::get()) {
            context->runApp(root);
        } else {
            // Started without a runtime (a tool): the root view is its own window.
            root->resize(420, 860);
            root->show();
        }
    };
    env.requestNotificationPermission = [] { return requestSystemNotificationPermission(); };
    env.requestPushPermission = [push] { return requestPush(push); };
    env.owner = owner;
    return env;
}

}  // namespace korvanta
