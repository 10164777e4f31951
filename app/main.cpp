// The application library's entry point and composition root: the runtime's view controller
// calls the exported entry once; it builds the process-wide services and runs start-up.
#include "app.h"
#include "core/app_services.h"
#include "core/runtime_context.h"
#include "core/startup/app_startup.h"
#include "core/startup/desktop_startup_environment.h"
#include "platform/async/task_scope.h"

#include <QCoreApplication>
#include <QPointer>

namespace korvanta {

namespace {

// The services of this run, owned by the application object so that they go after every
// window (the root view uses them) and before Qt shuts down.
QPointer<AppServices>& runServices() {
    static QPointer<AppServices> services;
    return services;
}

// Start-up logs its own failures; a failure that ends it leaves the window without a view.
Task<void> runStartup() {
    try {
        co_await appMain();
    } catch (...) {
    }
}

}  // namespace

// Builds the services once and runs start-up with the desktop environment.
Task<void> appMain() {
    if (!runServices()) {
        runServices() = new AppServices(AppServices::defaultBoxDirectory(), nullptr, {},
                                        QCoreApplication::instance());
    }
    co_await appMain(desktopStartupEnvironment(*runServices(), [](platform::state::ProviderContainer& container) -> QWidget* {
        return new KorvantaApp(container);
    }));
}

}  // namespace korvanta

extern "C" Q_DECL_EXPORT void korvanta_app_entry(korvanta::runtime::AppContext* context) {
    korvanta::RuntimeContext::set(context);
    korvanta::launchIn(QCoreApplication::instance(), korvanta::runStartup());
}
