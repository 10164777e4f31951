#include "platform/supabase/keychain_secret_store.h"

#include "platform/async/signal_awaiter.h"
#include "platform/core/exception.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QLibrary>

#include <memory>

namespace korvanta::platform::supabase {

namespace {

// A keyring job cannot be cancelled: the keyring answers it whenever it likes (a password
// prompt may wait for the user for minutes), and it reports to the job object itself. So a job
// is deleted here only once it has finished; a wait given up earlier leaves the job running on
// its own, deleting itself when its answer comes.
struct JobState {
    bool started = false;
    bool finished = false;
};

struct JobDeleter {
    std::shared_ptr<JobState> state = std::make_shared<JobState>();

    void operator()(QKeychain::Job* job) const {
        if (!job) {
            return;
        }
        if (!state->started || state->finished) {
            job->deleteLater();
            return;
        }
        job->setAutoDelete(true);
    }
};

template <typename JobType>
using JobPtr = std::unique_ptr<JobType, JobDeleter>;

template <typename JobType>
JobPtr<JobType> makeJob(const QString& service, const QString& key) {
    JobPtr<JobType> job(new JobType(service));
    job->setAutoDelete(false);
    // Never a plain-text copy in a settings file.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for its end; the job may finish inside start() already.
template <typename JobType>
Task<void> runJob(JobType* job, std::shared_ptr<JobState> state) {
    QObject::connect(job, &QKeychain::Job::finished, job, [state] { state->finished = true; });
    state->started = true;
    job->start();
    if (!state->finished) {
        co_await qSignal(job, &QKeychain::Job::finished);
    }
}

// The bus names of the keyring services QtKeychain can talk to: the Secret Service (and the
// desktop portal, its way out of a sandbox), KWallet of each generation and the old GNOME
// keyring daemon.
const QStringList& keyringServiceNames() {
    static const QStringList names{
        QStringLiteral("org.freedesktop.secrets"),  QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("org.kde.kwalletd6"),        QStringLiteral("org.kde.kwalletd5"),
        QStringLiteral("org.kde.kwalletd"),         QStringLiteral("org.gnome.keyring"),
    };
    return names;
}

// A bus call answers within this time or the bus cannot tell.
constexpr int kBusCallTimeoutMs = 2000;

QDBusMessage busNamesCall(const char* method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
}

// The name list of a reply, or std::nullopt when the call failed.
std::optional<QStringList> namesOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().constFirst().toStringList();
}

// True only when both lists came and neither holds a keyring service.
bool noKeyringListed(const QDBusMessage& running, const QDBusMessage& startable) {
    const std::optional<QStringList> runningNames = namesOf(running);
    const std::optional<QStringList> startableNames = namesOf(startable);
    return runningNames && startableNames &&
           !KeychainSecretStore::listsKeyringService(*runningNames, *startableNames);
}

// Whether the session bus lists no keyring service, asked without blocking the caller.
Task<bool> noKeyringOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        co_return false;
    }
    QDBusPendingCallWatcher running(bus.asyncCall(busNamesCall("ListNames"), kBusCallTimeoutMs));
    QDBusPendingCallWatcher startable(bus.asyncCall(busNamesCall("ListActivatableNames"), kBusCallTimeoutMs));
    if (!running.isFinished()) {
        co_await qSignal(&running, &QDBusPendingCallWatcher::finished);
    }
    if (!startable.isFinished()) {
        co_await qSignal(&startable, &QDBusPendingCallWatcher::finished);
    }
    co_return noKeyringListed(running.reply(), startable.reply());
}

// The same, blocking the calling thread (at most twice the call timeout).
bool noKeyringOnBusNow() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    return noKeyringListed(bus.call(busNamesCall("ListNames"), QDBus::Block, kBusCallTimeoutMs),
                           bus.call(busNamesCall("ListActivatableNames"), QDBus::Block, kBusCallTimeoutMs));
}

// Fails the call when no keyring service can answer it.
Task<void> requireKeyringService() {
    const bool noKeyring = co_await noKeyringOnBus();
    if (noKeyring) {
        throw Exception(QStringLiteral("Keyring error: no keyring service on the session bus"));
    }
}

Exception keyringError(const QKeychain::Job& job) {
    return Exception(QStringLiteral("Keyring error %1: %2")
                         .arg(static_cast<int>(job.error()))
                         .arg(job.errorString()));
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

Task<std::optional<QByteArray>> KeychainSecretStore::read(QString key) {
    co_await requireKeyringService();
    auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    co_await runJob(job.get(), job.get_deleter().state);
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw keyringError(*job);
    }
    co_return std::optional<QByteArray>(job->binaryData());
}

Task<void> KeychainSecretStore::write(QString key, QByteArray value) {
    co_await requireKeyringService();
    auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setBinaryData(value);
    co_await runJob(job.get(), job.get_deleter().state);
    if (job->error() != QKeychain::NoError) {
        throw keyringError(*job);
    }
}

Task<void> KeychainSecretStore::remove(QString key) {
    co_await requireKeyringService();
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await runJob(job.get(), job.get_deleter().state);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw keyringError(*job);
    }
}

bool KeychainSecretStore::listsKeyringService(const QStringList& running, const QStringList& startable) {
    for (const QString& name : keyringServiceNames()) {
        if (running.contains(name) || startable.contains(name)) {
            return true;
        }
    }
    return false;
}

void KeychainSecretStore::preloadKeyringLibrary() {
    if (noKeyringOnBusNow()) {
        return;
    }
    // The same name and version QtKeychain's Secret Service backend loads; never unloaded.
    QLibrary library(QStringLiteral("secret-1"), 0);
    (void)library.load();
}

} // namespace korvanta::platform::supabase
