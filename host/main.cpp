// The program entry of the host `korvanta`: the application object, its quit policy and the
// main window; the runtime inside the window loads and starts the application library.
//
// The host reads no argument or environment variable itself (QApplication takes its own
// standard options).
#include "host/app_delegate.h"
#include "host/main_app_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Names the per-user folders: ~/.local/share/korvanta, ~/.config/korvanta.
    QApplication::setApplicationName(QStringLiteral("korvanta"));
    QApplication::setDesktopFileName(QStringLiteral("korvanta"));

    const korvanta::host::AppDelegate delegate;
    delegate.install(application);

    korvanta::host::MainAppWindow window;
    window.setUp();
    window.show();
    window.startApp();
    return application.exec();
}
