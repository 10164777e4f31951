// What the programs that drive the real start-up in a window of their own share (the roadside
// walk-through, the idle probe, the benchmark's program at rest): the runtime's side of a plain
// main window, the application once it runs, and a new driver's sign-in with the code the local
// backend mailed to its outbox.
#pragma once

#include "app.h"
#include "features/auth/data/auth_repository.h"
#include "platform/async/sleep.h"
#include "platform/async/task.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "runtime/app_context.h"
#include "runtime/binary_messenger.h"
#include "shared/services/app_settings_store.h"
#include "shared/services/supabase_service.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <memory>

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

// The application once its router runs, looked for every 100 ms in `window` at most `tries`
// times; null when it did not start by then.
inline platform::async::Task<KorvantaApp*> startedApp(QMainWindow* window, int tries) {
    KorvantaApp* app = nullptr;
    for (int i = 0; i < tries && (app == nullptr || app->router() == nullptr); ++i) {
        co_await platform::async::sleepFor(std::chrono::milliseconds(100));
        app = window->findChild<KorvantaApp*>();
    }
    co_return app != nullptr && app->router() != nullptr ? app : nullptr;
}

// Signs `email` in as a driver does: the code mailed to `outbox`, then the terms accepted.
// Answers whether a user is signed in afterwards.
inline platform::async::Task<bool> signInThroughOutbox(platform::state::ProviderContainer* container, QString outbox, QString email) {
    std::shared_ptr<AuthRepository> auth = container->read(authRepositoryProvider);
    const EmailOtpRequestResult sent = co_await auth->signInWithEmail(email);
    co_await auth->verifyEmailOtp(email, codeFromOutbox(outbox, email), sent.verificationType);
    co_await container->read(appSettingsStoreProvider)->put(settings_keys::eulaAccepted, true);
    co_return SupabaseService::currentUser().has_value();
}

}  // namespace korvanta::driver
