// What the URL launcher needs from the desktop: opening an address in its default handler,
// finding a program and starting it. An interface so tests can record instead of launching.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace korvanta::plugins {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Hands the address to the desktop's default handler; false when none took it.
    virtual bool openUrl(const QUrl& url) = 0;
    // The full path of an installed program, or empty.
    virtual QString findExecutable(const QString& name) = 0;
    // Starts the program with exactly these arguments (no shell involved).
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Whether a desktop application is registered for the address scheme ("tel", "sms").
    virtual bool hasSchemeHandler(const QString& /*scheme*/) { return true; }
};

// The real desktop: QDesktopServices, QStandardPaths and QProcess.
class DesktopUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
    QString findExecutable(const QString& name) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    // From the desktop's registered handlers (SchemeHandlers).
    bool hasSchemeHandler(const QString& scheme) override;
};

}  // namespace korvanta::plugins
