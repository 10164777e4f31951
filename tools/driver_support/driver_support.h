// What the programs that drive the real start-up in a window of their own share (the roadside
// walk-through, the benchmark's program at rest): the runtime's side of a plain main window,
// and the sign-in code the local backend mailed to its outbox.
#pragma once

#include "runtime/app_context.h"
#include "runtime/binary_messenger.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace korvanta::driver {

// The runtime's side as the host window gives it: the root view becomes the window's content.
class WindowContext : public runtime::AppContext {
public:
    WindowContext(runtime::BinaryMessenger* messenger, QMainWindow* window) : messenger_(messenger), window_(window) {}
    runtime::BinaryMessenger* messenger() override { return messenger_; }
    void runApp(QWidget* root) override { window_->setCentralWidget(root); }

private:
    runtime::BinaryMessenger* messenger_;
    QMainWindow* window_;
};

// The local backend's env file, as KORVANTA_BACKEND_ENV names it; an empty text, after a line
// on stderr that starts with `program`, when the variable is not set.
inline QString backendEnvPath(const char* program) {
    const QString path = qEnvironmentVariable("KORVANTA_BACKEND_ENV");
    if (path.isEmpty()) {
        std::fprintf(stderr, "%s: KORVANTA_BACKEND_ENV must name the local backend's env file\n", program);
    }
    return path;
}

// The last eight-digit code mailed to `email` in the backend's outbox, or an empty text.
inline QString codeFromOutbox(const QString& outbox, const QString& email) {
    QFile file(QDir(outbox).filePath(email + QStringLiteral(".txt")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression eightDigits(QStringLiteral("\\b(\\d{8})\\b"));
    QString code;
    for (auto m = eightDigits.globalMatch(QString::fromUtf8(file.readAll())); m.hasNext();) code = m.next().captured(1);
    return code;
}

}  // namespace korvanta::driver
