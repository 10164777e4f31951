// The program at rest, for bench/idle/program_at_rest.sh: the host's plug-ins on a messenger of
// their own and the application's real start-up against the local backend named by
// KORVANTA_BACKEND_ENV, in a window of the program's size. It leaves the sign-in page alone
// first, then signs the demo driver in with the mailed code and leaves each tab alone in turn.
// Before each rest it prints "at-rest <place> <pid>" and after it "left <place>"; the script
// reads the process's processor time from /proc in between. The driver itself only sleeps on
// a timer while the program rests.
// Usage: korvanta_at_rest <seconds> [<e-mail>]   (default driver1@korvanta.local)
// KORVANTA_REST_EVENTS=1 also counts, during each rest, the paint events by widget and the timer
// events by the timer's owner, and prints the busiest after "left" ("at-rest: paints ..."): what
// runs while nothing should.
#include "app.h"
#include "app_services.h"
#include "core/runtime_context.h"
#include "core/startup/app_startup.h"
#include "desktop_startup_environment.h"
#include "features/auth/data/auth_repository.h"
#include "host/generated_plugin_registrant.h"
#include "host/permission_prompt.h"
#include "host/permission_store.h"
#include "host/permissions_channel.h"
#include "platform/async/sleep.h"
#include "platform/async/task_scope.h"
#include "platform/config/env_config.h"
#include "platform/router/router.h"
#include "shared/navigation/app_routes.h"
#include "runtime/app_context.h"
#include "tools/driver_support/driver_support.h"
#include "runtime/binary_messenger.h"
#include "runtime/plugin_registry.h"
#include "shared/services/app_settings_store.h"
#include "shared/services/supabase_service.h"
#include "shared/widgets/kit_controls.h"

#include <QApplication>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using platform::async::sleepFor;
using driver::WindowContext;

// Nobody is there to answer a permission question: it is declined, as a user at rest would.
class DenyPrompt : public host::PermissionPrompt {
public:
    void ask(host::PermissionKind, host::PromptCallback done) override { done(host::PromptAnswer::DontAllow); }
};

// Counts paint and timer events by receiver while switched on.
class EventCounter : public QObject {
public:
    bool counting = false;

    void report(const QString& place) {
        print("paints", place, paints_);
        print("timers", place, timers_);
        paints_.clear();
        timers_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (counting) {
            if (event->type() == QEvent::Paint) {
                ++paints_[nameOf(watched)];
            } else if (event->type() == QEvent::Timer) {
                // A QTimer's events name its owner: the timer itself says nothing.
                QObject* owner = watched->parent() != nullptr && QByteArray(watched->metaObject()->className()) == "QTimer"
                                     ? watched->parent()
                                     : watched;
                ++timers_[nameOf(owner)];
            }
        }
        return false;
    }

private:
    static QString nameOf(const QObject* object) {
        QString name = QString::fromLatin1(object->metaObject()->className());
        if (!object->objectName().isEmpty()) name += QLatin1Char('#') + object->objectName();
        return name;
    }

    static void print(const char* what, const QString& place, const QHash<QString, int>& counts) {
        QList<std::pair<int, QString>> busiest;
        int total = 0;
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            busiest.append({it.value(), it.key()});
            total += it.value();
        }
        std::sort(busiest.begin(), busiest.end(), std::greater<>());
        QStringList top;
        for (qsizetype i = 0; i < std::min<qsizetype>(busiest.size(), 12); ++i) {
            top.append(QStringLiteral("%1 %2").arg(busiest[i].second).arg(busiest[i].first));
        }
        std::printf("at-rest: %s on %s: %d (%s)\n", what, qPrintable(place), total, qPrintable(top.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }

    QHash<QString, int> paints_;
    QHash<QString, int> timers_;
};

struct Rest {
    QMainWindow* window;
    ProviderContainer* container;
    QString outbox;
    QString email;
    std::chrono::seconds seconds;
    EventCounter* events = nullptr;  // when asked for
    bool ok = false;
};

void say(const char* what, const QString& place) {
    std::printf("%s %s %lld\n", what, qPrintable(place), static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);
}

// The page settles (loads, first fixes, transitions), then is left alone for the rest.
Task<void> restOn(Rest* r, QString place, std::chrono::milliseconds settle) {
    co_await sleepFor(settle);
    say("at-rest", place);
    if (r->events) r->events->counting = true;
    co_await sleepFor(r->seconds);
    say("left", place);
    if (r->events) {
        r->events->counting = false;
        r->events->report(place);
        // Spinners shown on the page: each keeps an animation running while the page rests.
        QStringList spinning;
        for (const kit::ProgressRing* ring : r->window->findChildren<kit::ProgressRing*>()) {
            if (!ring->isVisible()) continue;
            QStringList path;
            for (const QObject* up = ring->parent(); up != nullptr && path.size() < 4; up = up->parent()) {
                path.append(QString::fromLatin1(up->metaObject()->className()) +
                            (up->objectName().isEmpty() ? QString() : QLatin1Char('#') + up->objectName()));
            }
            spinning.append(path.join(QLatin1Char('<')));
        }
        std::printf("at-rest: spinners on %s: %lld (%s)\n", qPrintable(place), static_cast<long long>(spinning.size()),
                    qPrintable(spinning.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }
}

Task<void> run(Rest* r) {
    KorvantaApp* app = co_await driver::startedApp(r->window, 300);
    if (app == nullptr) {
        std::printf("at-rest: the application did not start\n");
        co_return;
    }
    co_await restOn(r, QStringLiteral("sign-in"), 3000ms);

    if (!co_await driver::signInThroughOutbox(r->container, r->outbox, r->email)) {
        std::printf("at-rest: sign-in failed\n");
        co_return;
    }
    for (const QString& tab : AppRoutes::tabs()) {
        app->router()->go(tab);
        co_await restOn(r, tab.mid(1), 8000ms);
    }
    r->ok = true;
}

}  // namespace
}  // namespace korvanta

int main(int argc, char** argv) {
    using namespace korvanta;
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;
    const QString email = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("driver1@korvanta.local");
    const QString envPath = driver::backendEnvPath("at-rest");
    if (envPath.isEmpty()) return 2;
    const platform::config::EnvConfig backendEnv = platform::config::EnvConfig::load(envPath);

    QTemporaryDir state;
    QMainWindow window;
    window.resize(420, 860);
    runtime::LocalMessenger messenger;
    runtime::PluginRegistry registry(&messenger, &window);
    RegisterGeneratedPlugins(&registry);
    host::PermissionsChannel permissions(
        &messenger, std::make_unique<host::PermissionStore>(state.filePath(QStringLiteral("permissions.json"))),
        std::make_unique<DenyPrompt>());
    WindowContext context(&messenger, &window);
    RuntimeContext::set(&context);

    auto* services = new AppServices(state.filePath(QStringLiteral("boxes")), nullptr, {}, &application);
    StartupEnvironment environment = desktopStartupEnvironment(
        *services, [](platform::state::ProviderContainer& container) -> QWidget* { return new KorvantaApp(container); });
    environment.loadConfiguration = [envPath] { return platform::config::EnvConfig::load(envPath); };
    window.show();

    Rest rest{&window, &services->container(), backendEnv.value(QStringLiteral("OUTBOX_DIR")), email,
              std::chrono::seconds(seconds)};
    EventCounter events;
    if (qEnvironmentVariableIntValue("KORVANTA_REST_EVENTS") != 0) {
        application.installEventFilter(&events);
        rest.events = &events;
    }
    TaskScope scope;
    scope.launch(appMain(environment));
    scope.launch([](Rest* r) -> Task<void> {
        try {
            co_await run(r);
        } catch (const std::exception& error) {
            std::printf("at-rest: FAIL %s\n", error.what());
        }
        QCoreApplication::quit();
    }(&rest));
    application.exec();
    RuntimeContext::set(nullptr);
    return rest.ok ? 0 : 1;
}
