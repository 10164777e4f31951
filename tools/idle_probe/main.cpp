// The signed-in program at rest, for measuring what it costs when nothing happens: the
// host's plug-ins on a messenger of their own, the application's real start-up against the
// local backend named by KORVANTA_BACKEND_ENV, a new driver signed in with the mailed code, then
// the given tab shown and left alone. It prints "idle-probe: ready <pid>" once the tab has
// settled (the sampling script measures from then on), saves a picture of the window then and
// at the end, and quits after the given number of seconds.
// Usage: korvanta_idle_probe <tab route, e.g. /map> <seconds> [<picture folder>]
#include "tools/e2e_host/in_process_app.h"

#include "features/auth/data/auth_repository.h"
#include "platform/async/sleep.h"
#include "platform/async/task_scope.h"
#include "platform/router/router.h"
#include "shared/services/app_settings_store.h"
#include "shared/services/supabase_service.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using platform::async::sleepFor;

void shot(QMainWindow* window, const QString& folder, const QString& name) {
    if (folder.isEmpty()) return;
    QPixmap picture = window->screen()->grabWindow(window->winId());
    if (picture.isNull()) picture = window->grab();
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

struct Probe {
    QMainWindow* window;
    ProviderContainer* container;
    QString outbox;
    QString tab;
    int seconds = 30;
    QString folder;
    bool ok = false;
};

Task<void> rest(Probe* p) {
    KorvantaApp* app = co_await e2e::startedApp(p->window, 300);
    if (app == nullptr) {
        std::printf("idle-probe: the application did not start\n");
        co_return;
    }
    const QString email = QStringLiteral("idle-%1@example.com").arg(QRandomGenerator::global()->generate(), 0, 16);
    if (!co_await e2e::signInThroughOutbox(p->container, p->outbox, email)) {
        std::printf("idle-probe: sign-in failed\n");
        co_return;
    }
    app->router()->go(p->tab);
    co_await sleepFor(8000ms);  // start-up of the tab: loads, first fix, prompts
    shot(p->window, p->folder, QStringLiteral("settled"));
    std::printf("idle-probe: ready %lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    co_await sleepFor(std::chrono::seconds(p->seconds));
    shot(p->window, p->folder, QStringLiteral("after_rest"));
    p->ok = true;
}

}  // namespace
}  // namespace korvanta

int main(int argc, char** argv) {
    using namespace korvanta;
    QApplication application(argc, argv);
    const QString tab = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/map");
    const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 30;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (!folder.isEmpty()) QDir().mkpath(folder);
    const QString envPath = e2e::backendEnvPath("idle-probe");
    if (envPath.isEmpty()) return 2;

    QTemporaryDir state;
    e2e::InProcessApp host(application, state.path(), envPath);
    QMainWindow& window = host.window;
    StartupEnvironment& environment = host.environment;
    window.show();

    Probe probe{&window, &host.services->container(), host.outboxDir, tab, seconds, folder};
    TaskScope scope;
    scope.launch(appMain(environment));
    bool done = false;
    scope.launch([](Probe* p, bool* finished) -> Task<void> {
        try {
            co_await rest(p);
        } catch (const std::exception& error) {
            std::printf("idle-probe: FAIL %s\n", error.what());
        }
        *finished = true;
        QCoreApplication::quit();
    }(&probe, &done));
    // The event loop itself, not a polling loop: at rest it sleeps.
    if (!done) application.exec();
    return probe.ok ? 0 : 1;
}
