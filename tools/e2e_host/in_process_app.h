// The application in one process for the end-to-end tools: the host's plug-ins on a messenger
// of their own, permissions that a driver allows, the application's real start-up with its
// configuration from a backend env file instead of the compiled-in one, in a 420 x 860 window,
// and the one-time code a sign-in mailed, read from the backend's outbox (driver_support.h).
#pragma once

#include "app.h"
#include "app_services.h"
#include "desktop_startup_environment.h"
#include "core/runtime_context.h"
#include "core/startup/app_startup.h"
#include "host/generated_plugin_registrant.h"
#include "host/permission_prompt.h"
#include "host/permission_store.h"
#include "host/permissions_channel.h"
#include "platform/async/sleep.h"
#include "platform/async/task.h"
#include "platform/config/env_config.h"
#include "runtime/binary_messenger.h"
#include "runtime/plugin_registry.h"
#include "tools/driver_support/driver_support.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>

#include <chrono>
#include <memory>

namespace korvanta::e2e {

using driver::WindowContext;

// The driver answers every permission question with yes.
class AllowPrompt : public host::PermissionPrompt {
public:
    void ask(host::PermissionKind, host::PromptCallback done) override { done(host::PromptAnswer::Allow); }
};

using driver::backendEnvPath;
using driver::codeFromOutbox;
using driver::signInThroughOutbox;
using driver::startedApp;

// Everything the application needs to start; `stateDir` holds its boxes and permissions.
struct InProcessApp {
    InProcessApp(QApplication& application, const QString& stateDir, const QString& envPath)
        : registry(&messenger, &window),
          permissions(&messenger, std::make_unique<host::PermissionStore>(QDir(stateDir).filePath(QStringLiteral("permissions.json"))),
                      std::make_unique<AllowPrompt>()),
          context(&messenger, &window),
          services(new AppServices(QDir(stateDir).filePath(QStringLiteral("boxes")), nullptr, {}, &application)) {
        window.resize(420, 860);
        RegisterGeneratedPlugins(&registry);
        RuntimeContext::set(&context);
        environment = desktopStartupEnvironment(
            *services, [](platform::state::ProviderContainer& container) -> QWidget* { return new KorvantaApp(container); });
        environment.loadConfiguration = [envPath] { return platform::config::EnvConfig::load(envPath); };
        outboxDir = platform::config::EnvConfig::load(envPath).value(QStringLiteral("OUTBOX_DIR"));
    }
    ~InProcessApp() { RuntimeContext::set(nullptr); }

    QMainWindow window;
    runtime::LocalMessenger messenger;
    runtime::PluginRegistry registry;
    host::PermissionsChannel permissions;
    WindowContext context;
    AppServices* services;  // owned by the application object
    StartupEnvironment environment;
    // Where the backend mails its sign-in codes (see codeFromOutbox).
    QString outboxDir;
};

}  // namespace korvanta::e2e
