#include "platform/supabase/keychain_secret_store.h"

#include "platform/async/signal_awaiter.h"
#include "platform/core/exception.h"

#include <qt6keychain/keychain.h>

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

Exception keyringError(const QKeychain::Job& job) {
    return Exception(QStringLiteral("Keyring error %1: %2")
                         .arg(static_cast<int>(job.error()))
                         .arg(job.errorString()));
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

Task<std::optional<QByteArray>> KeychainSecretStore::read(QString key) {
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
    auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setBinaryData(value);
    co_await runJob(job.get(), job.get_deleter().state);
    if (job->error() != QKeychain::NoError) {
        throw keyringError(*job);
    }
}

Task<void> KeychainSecretStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await runJob(job.get(), job.get_deleter().state);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw keyringError(*job);
    }
}

void KeychainSecretStore::preloadKeyringLibrary() {
    // The same name and version QtKeychain's Secret Service backend loads; never unloaded.
    QLibrary library(QStringLiteral("secret-1"), 0);
    (void)library.load();
}

} // namespace korvanta::platform::supabase
