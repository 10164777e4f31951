// The real desktop behind the URL launcher.
#include "plugins/url_launcher/url_opener.h"

#include "plugins/url_launcher/scheme_handlers.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace korvanta::plugins {

bool DesktopUrlOpener::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QString DesktopUrlOpener::findExecutable(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

bool DesktopUrlOpener::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

bool DesktopUrlOpener::hasSchemeHandler(const QString& scheme) {
    // Built fresh on each call with the default folders, so the XDG variables are read and the
    // application files are scanned again each time.
    return SchemeHandlers().hasHandler(scheme);
}

}  // namespace korvanta::plugins
