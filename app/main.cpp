// The application library's entry point and composition root: the runtime's view controller
// calls the exported entry once; it builds the process-wide services and runs start-up.
#include "app.h"
#include "app_services.h"
#include "desktop_startup_environment.h"
#include "core/runtime_context.h"
#include "core/startup/app_startup.h"
#include "core/theme/app_theme.h"
#include "platform/supabase/keychain_secret_store.h"
#include "platform/async/task_scope.h"
#include "features/auth/presentation/screens/welcome_screen.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/main_shell.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

namespace korvanta {

namespace {

// The services of this run, owned by the runtime's run owner (else the application object) so
// that they go after the root view (which uses them) and before Qt shuts down.
QPointer<AppServices>& runServices() {
    static QPointer<AppServices> services;
    return services;
}

// What the run hangs from: the runtime's run owner, else the application object.
QObject* runOwner() {
    runtime::AppContext* context = RuntimeContext::get();
    QObject* owner = context ? context->runOwner() : nullptr;
    return owner ? owner : QCoreApplication::instance();
}

// Where the root view goes: built there from the start, it is not styled a second time when
// the runtime shows it (see runtime::AppContext::rootParent). Without a runtime it has no parent.
QWidget* rootParent() {
    runtime::AppContext* context = RuntimeContext::get();
    return context ? context->rootParent() : nullptr;
}

// A line of the kinds of characters the pages show.
const QString& fontSample() {
    static const QString sample = QStringLiteral("Korvanta АЗС 0123456789");
    return sample;
}

// Loads the font of each of the theme's text styles on the UI thread. Font engines are kept
// per thread, so what the pool's warm-up loads serves the pool alone; this runs on the UI
// thread once the pool has read the font configuration (before that it would only wait for the
// pool): while start-up waits for the keyring when a session is stored, else between the
// openings of the boxes.
void loadThemeFonts() {
    const TextTheme text = AppTheme::darkTheme().text;
    for (const TextStyle* style : {&text.displayLarge, &text.displayMedium, &text.displaySmall, &text.headlineLarge,
                                   &text.headlineMedium, &text.headlineSmall, &text.titleLarge, &text.titleMedium,
                                   &text.titleSmall, &text.bodyLarge, &text.bodyMedium, &text.bodySmall,
                                   &text.labelLarge, &text.labelMedium, &text.labelSmall}) {
        (void)QFontMetricsF(style->font()).horizontalAdvance(fontSample());
    }
}

// Scales the backdrop's picture on the pool for the pages start-up may show first in a view of
// the window's size: the welcome page (signed out) and the map tab (signed in). The first
// page's first paint would otherwise wait for it.
void prepareFirstBackdrops(QThreadPool& pool) {
    const QWidget* view = rootParent();
    if (!view || view->size().isEmpty()) {
        pool.start([] { AnimatedRuBackground::preparePicture(); });
        return;
    }
    const QSize size = view->size();
    const qreal dpr = view->devicePixelRatioF();
    pool.start([size, dpr] {
        AnimatedRuBackground::preparePicture(size, WelcomeScreen::kBackdropIntensity, dpr);
    });
    const QSize shell(size.width(), qMax(1, size.height() - MainShell::kNavigationBarHeight));
    pool.start([shell, dpr] { AnimatedRuBackground::preparePicture(shell, MainShell::kMapIntensity, dpr); });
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
    // While start-up reads the stored session and opens the boxes, pool threads do what the
    // first page would otherwise do on the UI thread: decode its backdrop picture, load the
    // keyring library the session read opens (when a session may be stored), and read the font
    // configuration and the body font; then the UI thread loads the theme's fonts for itself.
    if (!runServices()) {
        runServices() = new AppServices(AppServices::defaultBoxDirectory(), nullptr, {}, runOwner());
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    prepareFirstBackdrops(*pool);
    // Not when the keyring was last seen holding no session (a signed-out start does not ask
    // it): loading the library holds the dynamic loader's lock, and the UI thread's own loading
    // would wait for it.
    if (!platform::supabase::AbsenceMemoSecretStore::listsAnyKey(keyringAbsenceFile(*runServices()))) {
        pool->start([] { platform::supabase::KeychainSecretStore::preloadKeyringLibrary(); });
    }
    // The application object outlives the pool's work (the host waits for it before the
    // object goes).
    pool->start([font = AppTheme::darkTheme().baseFont(), application = QCoreApplication::instance()] {
        (void)QFontDatabase::families();
        (void)QFontMetricsF(font).horizontalAdvance(fontSample());
        QMetaObject::invokeMethod(application, &loadThemeFonts, Qt::QueuedConnection);
    });
    co_await appMain(desktopStartupEnvironment(*runServices(), [](platform::state::ProviderContainer& container) -> QWidget* {
        return new KorvantaApp(container, rootParent());
    }));
}

}  // namespace korvanta

extern "C" Q_DECL_EXPORT void korvanta_app_entry(korvanta::runtime::AppContext* context) {
    korvanta::RuntimeContext::set(context);
    QObject* owner = korvanta::runOwner();
    if (context && owner != QCoreApplication::instance()) {
        // The run owner goes with the view: from then on nothing may call the context. Its
        // children (start-up first, then the services) go right after this.
        QObject::connect(owner, &QObject::destroyed, [context] {
            if (korvanta::RuntimeContext::get() == context) {
                korvanta::RuntimeContext::set(nullptr);
            }
        });
    }
    korvanta::launchIn(owner, korvanta::runStartup());
}
