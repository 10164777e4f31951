// The application-level policy of the host program.
#include "host/app_delegate.h"

#include <QApplication>

namespace korvanta::host {

void AppDelegate::install(QApplication& application) const {
    application.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

}  // namespace korvanta::host
