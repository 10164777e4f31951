// The program entry of the host `korvanta`: the application object, its quit policy and the
// main window; the runtime inside the window loads and starts the application library.
//
// The host reads no argument or environment variable of its own (QApplication takes its own
// standard options); it only picks Qt's media backend when none is chosen. A second start
// while the program runs brings the running window to the front and ends.
#include "host/app_delegate.h"
#include "host/main_app_window.h"
#include "host/qt_translations.h"
#include "host/single_instance_guard.h"

#include <QApplication>
#include <QStandardPaths>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char** argv) {
    // Qt's GStreamer media backend crashes where GStreamer's base plug-ins are missing; the
    // FFmpeg backend ships with Qt Multimedia and decodes every alert sound we play. A value the
    // user set is left alone.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
    QApplication application(argc, argv);
    // Names the per-user folders: ~/.local/share/korvanta, ~/.config/korvanta.
    QApplication::setApplicationName(QStringLiteral("korvanta"));
    QApplication::setDesktopFileName(QStringLiteral("korvanta"));
    korvanta::host::installRussianQtTranslations(application);

    // One program per user: the local stores are locked by whoever opened them first, so a
    // second copy would start without the user's settings. It brings the first to the front.
    using korvanta::host::SingleInstanceGuard;
    SingleInstanceGuard guard(SingleInstanceGuard::defaultFolder(),
                              SingleInstanceGuard::keyFor(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    switch (guard.claim()) {
    case SingleInstanceGuard::Claim::AnotherRuns:
        return 0;
    case SingleInstanceGuard::Claim::AnotherBusy:
        std::fputs("Korvanta уже запущена, но не отвечает. Закройте её и запустите снова.\n", stderr);
        return 1;
    case SingleInstanceGuard::Claim::First:
    case SingleInstanceGuard::Claim::Unguarded:
        break;
    }

    const korvanta::host::AppDelegate delegate;
    delegate.install(application);

    int exitCode = 0;
    {
        korvanta::host::MainAppWindow window;
        window.rememberGeometryIn(korvanta::host::MainAppWindow::defaultGeometryFile());
        window.setUp();
        QObject::connect(&guard, &SingleInstanceGuard::activationRequested, &window,
                         &korvanta::host::MainAppWindow::bringToFront);
        window.show();
        window.startApp();
        exitCode = application.exec();
    }
    // The window and the application inside it are gone; work they left on the shared thread
    // pool (map strips, store checks, picture decoding) ends now, and the pool's threads with
    // it, while the application object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
    return exitCode;
}
