#include "platform/supabase/secret_store.h"

#include "platform/async/signal_awaiter.h"
#include "platform/async/task_scope.h"
#include "platform/core/exception.h"
#include "platform/supabase/supabase_log.h"

#include <QTimer>

namespace korvanta::platform::supabase {

Task<std::optional<QByteArray>> MemorySecretStore::read(QString key) {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) {
        co_return std::nullopt;
    }
    co_return std::optional<QByteArray>(*it);
}

Task<void> MemorySecretStore::write(QString key, QByteArray value) {
    values_.insert(key, value);
    co_return;
}

Task<void> MemorySecretStore::remove(QString key) {
    values_.remove(key);
    co_return;
}

namespace {

// Reports the end of a store operation run as a child task, so the waiting side can wait for it
// with a time limit and destroy it (cancelling the keyring job) when the limit passes.
class DoneSignal : public QObject {
    Q_OBJECT
signals:
    void done();
};

struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::optional<QByteArray> value;
};

Task<void> runRead(SecretStore* store, QString key, Outcome* outcome, DoneSignal* signal) {
    try {
        outcome->value = co_await store->read(key);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    emit signal->done();
}

Task<void> runWrite(SecretStore* store, QString key, QByteArray value, bool remove,
                    Outcome* outcome, DoneSignal* signal) {
    try {
        if (remove) {
            co_await store->remove(key);
        } else {
            co_await store->write(key, value);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    emit signal->done();
}

// Answers whether the work finished within the limit.
Task<bool> waitWithLimit(Task<void> work, Outcome* outcome, DoneSignal* signal,
                         std::chrono::milliseconds limit) {
    TaskScope scope;
    scope.launch(std::move(work));
    if (!outcome->done) {
        co_await qSignal(signal, &DoneSignal::done, limit);
    }
    co_return outcome->done;
}

} // namespace

FallbackSecretStore::FallbackSecretStore(std::unique_ptr<SecretStore> primary,
                                         std::chrono::milliseconds timeout)
    : primary_(std::move(primary)), timeout_(timeout) {}

FallbackSecretStore::~FallbackSecretStore() = default;

void FallbackSecretStore::switchToMemory(const QString& reason) {
    if (memoryOnly_) {
        return;
    }
    memoryOnly_ = true;
    logWarning(QStringLiteral("The system keyring is not available (%1); the session is kept in "
                              "memory only and will not survive a restart")
                   .arg(reason));
}

Task<std::optional<QByteArray>> FallbackSecretStore::read(QString key) {
    if (!memoryOnly_ && primary_) {
        Outcome outcome;
        DoneSignal signal;
        const bool finished = co_await waitWithLimit(
            runRead(primary_.get(), key, &outcome, &signal), &outcome, &signal, timeout_);
        if (finished && !outcome.error) {
            co_return outcome.value;
        }
        switchToMemory(finished ? errorText(outcome.error) : QStringLiteral("no answer"));
    }
    co_return co_await memory_.read(key);
}

Task<void> FallbackSecretStore::write(QString key, QByteArray value) {
    if (!memoryOnly_ && primary_) {
        Outcome outcome;
        DoneSignal signal;
        const bool finished = co_await waitWithLimit(
            runWrite(primary_.get(), key, value, false, &outcome, &signal), &outcome, &signal,
            timeout_);
        if (finished && !outcome.error) {
            co_return;
        }
        switchToMemory(finished ? errorText(outcome.error) : QStringLiteral("no answer"));
    }
    co_await memory_.write(key, value);
}

Task<void> FallbackSecretStore::remove(QString key) {
    co_await memory_.remove(key);
    if (!memoryOnly_ && primary_) {
        Outcome outcome;
        DoneSignal signal;
        const bool finished = co_await waitWithLimit(
            runWrite(primary_.get(), key, {}, true, &outcome, &signal), &outcome, &signal,
            timeout_);
        if (finished && !outcome.error) {
            co_return;
        }
        switchToMemory(finished ? errorText(outcome.error) : QStringLiteral("no answer"));
    }
}

} // namespace korvanta::platform::supabase

#include "secret_store.moc"
