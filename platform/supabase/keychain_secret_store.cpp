#include "platform/supabase/keychain_secret_store.h"

#include "platform/async/signal_awaiter.h"
#include "platform/core/exception.h"

#include <qt6keychain/keychain.h>

#include <QPointer>

#include <memory>

namespace korvanta::platform::supabase {

namespace {

// Jobs are deleted by us (not auto-deleted), so a cancelled wait cannot leave a dangling one.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const {
        if (job) {
            job->deleteLater();
        }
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
Task<void> runJob(JobType* job) {
    auto finished = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });
    job->start();
    if (!*finished) {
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
    co_await runJob(job.get());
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
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError) {
        throw keyringError(*job);
    }
}

Task<void> KeychainSecretStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw keyringError(*job);
    }
}

} // namespace korvanta::platform::supabase
