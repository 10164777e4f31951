/*
 * Provides three SecretStore layers. MemorySecretStore keeps values in a hash.
 * AbsenceMemoSecretStore wraps another store and records, in a file of key lines, the keys known
 * to be missing so later reads skip the inner store. FallbackSecretStore runs each call on a
 * primary store with a timeout. On a timeout or error it switches to memory-only mode and records
 * changed keys in unsaved_. When a late primary call succeeds, catchUp() replays those keys to the
 * primary and hands control back to it.
 */
#include "platform/supabase/secret_store.h"

#include "platform/async/signal_awaiter.h"
#include "platform/core/exception.h"
#include "platform/supabase/supabase_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

AbsenceMemoSecretStore::AbsenceMemoSecretStore(std::unique_ptr<SecretStore> inner, QString memoFile)
    : inner_(std::move(inner)), memoFile_(std::move(memoFile)) {}

// Returns no keys when the file is missing or unreadable, so every read goes to the inner store.
// Lines are trimmed and blank lines skipped.
QSet<QString> AbsenceMemoSecretStore::absentKeysIn(const QString& memoFile) {
    QSet<QString> keys;
    QFile file(memoFile);
    // A memo larger than any list of keys is not ours: ask the store.
    constexpr qint64 kMaxMemoBytes = 64 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMemoBytes) {
        return keys;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QString key = QString::fromUtf8(line).trimmed();
        if (!key.isEmpty()) {
            keys.insert(key);
        }
    }
    return keys;
}

bool AbsenceMemoSecretStore::listsAnyKey(const QString& memoFile) {
    return !absentKeysIn(memoFile).isEmpty();
}

// An empty set deletes the memo rather than writing an empty file. QSaveFile replaces the file
// only on commit(), so a failed write leaves the old memo whole. Keys are sorted so the same set
// always gives the same file.
bool AbsenceMemoSecretStore::save(const QSet<QString>& keys) const {
    if (keys.isEmpty()) {
        return !QFileInfo::exists(memoFile_) || QFile::remove(memoFile_);
    }
    QDir().mkpath(QFileInfo(memoFile_).absolutePath());
    QSaveFile file(memoFile_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QStringList sorted(keys.cbegin(), keys.cend());
    sorted.sort();
    file.write(sorted.join(QLatin1Char('\n')).toUtf8() + '\n');
    return file.commit();
}

void AbsenceMemoSecretStore::markAbsent(const QString& key) {
    QSet<QString> keys = absentKeys();
    if (keys.contains(key)) {
        return;
    }
    keys.insert(key);
    // Not saved: the next start asks the store, as it would without the memo.
    (void)save(keys);
}

// If the memo cannot be rewritten, deleting it is the fallback. A stale entry would otherwise make
// read() report this just-written key as missing.
void AbsenceMemoSecretStore::forgetAbsence(const QString& key) {
    QSet<QString> keys = absentKeys();
    if (!keys.remove(key)) {
        return;
    }
    if (!save(keys) && !QFile::remove(memoFile_)) {
        logWarning(QStringLiteral("The file %1 cannot be changed; the next start may not find "
                                  "the stored session")
                       .arg(QDir::toNativeSeparators(memoFile_)));
    }
}

Task<std::optional<QByteArray>> AbsenceMemoSecretStore::read(QString key) {
    if (absentKeys().contains(key)) {
        co_return std::nullopt;
    }
    // writes_ counts writes. If a write ran while the inner read was pending, a missing result may
    // be out of date, so the key is not marked absent.
    const quint64 writes = writes_;
    std::optional<QByteArray> value = co_await inner_->read(key);
    if (!value && writes == writes_) {
        markAbsent(key);
    }
    co_return value;
}

Task<void> AbsenceMemoSecretStore::write(QString key, QByteArray value) {
    // The memo entry is dropped before the inner write starts, so a read during the write asks the
    // inner store.
    ++writes_;
    forgetAbsence(key);
    co_await inner_->write(key, std::move(value));
}

Task<void> AbsenceMemoSecretStore::remove(QString key) {
    const quint64 writes = writes_;
    co_await inner_->remove(key);
    // A write that started during the remove may have stored the key again, so the key is marked
    // absent only if none did.
    if (writes == writes_) {
        markAbsent(key);
    }
}

namespace detail {

// Reports the end of a call on the primary store to the side that waits for it.
class SecretCallSignal : public QObject {
    Q_OBJECT
signals:
    void done();
};

} // namespace detail

// Shared between ask() and runCall() through a shared_ptr, so the call stays valid after ask()
// gives up. signal wakes the waiting side, and late redirects the answer to lateAnswer().
struct FallbackSecretStore::Call {
    enum class Kind { Read, Write, Remove };
    Kind kind = Kind::Read;
    QString key;
    QByteArray value;
    bool done = false;
    // The waiting side gave up on it; its answer goes to lateAnswer().
    bool late = false;
    std::exception_ptr error;
    std::optional<QByteArray> result;
    detail::SecretCallSignal signal;
};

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

Task<void> FallbackSecretStore::writeToMemory(QString key, std::optional<QByteArray> value) {
    unsaved_.insert(key);
    if (value) {
        co_await memory_.write(key, *value);
    } else {
        co_await memory_.remove(key);
    }
}

Task<void> FallbackSecretStore::runCall(SecretStore* primary, std::shared_ptr<Call> call,
                                        FallbackSecretStore* owner) {
    // Any exception from the primary is caught and stored in error, so a failure reaches ask() as
    // Answer::Failed rather than escaping the launched task.
    try {
        switch (call->kind) {
        case Call::Kind::Read:
            call->result = co_await primary->read(call->key);
            break;
        case Call::Kind::Write:
            co_await primary->write(call->key, call->value);
            break;
        case Call::Kind::Remove:
            co_await primary->remove(call->key);
            break;
        }
    } catch (...) {
        call->error = std::current_exception();
    }
    call->done = true;
    if (call->late) {
        owner->lateAnswer(!call->error);
    } else {
        emit call->signal.done();
    }
}

// If the primary finishes synchronously inside launch(), done is already set and no wait happens.
// On timeout the call is marked late; runCall() will then report to lateAnswer() and not emit the
// signal.
Task<FallbackSecretStore::Answer> FallbackSecretStore::ask(std::shared_ptr<Call> call) {
    scope_.launch(runCall(primary_.get(), call, this));
    if (!call->done) {
        co_await qSignal(&call->signal, &detail::SecretCallSignal::done, timeout_);
    }
    if (!call->done) {
        call->late = true;
        switchToMemory(QStringLiteral("no answer"));
        co_return Answer::NoAnswer;
    }
    if (call->error) {
        switchToMemory(errorText(call->error));
        co_return Answer::Failed;
    }
    co_return Answer::Done;
}

void FallbackSecretStore::lateAnswer(bool succeeded) {
    // Only a successful late answer in memory-only mode starts a catch-up, and only one catch-up
    // runs at a time.
    if (!succeeded || !memoryOnly_ || catchingUp_) {
        return;
    }
    catchingUp_ = true;
    scope_.launch(catchUp());
}

// The primary store answers again: it gets every value changed in memory meanwhile (one after
// the other, newest last), then takes over from memory.
Task<void> FallbackSecretStore::catchUp() {
    while (!unsaved_.isEmpty()) {
        // Each key is taken out before its call, so a key changed again in memory during the call
        // is added back and replayed on a later pass. A key missing from memory is replayed as a
        // remove.
        const QString key = *unsaved_.constBegin();
        unsaved_.remove(key);
        auto call = std::make_shared<Call>();
        call->key = key;
        const auto it = memory_.values().constFind(key);
        if (it != memory_.values().constEnd()) {
            call->kind = Call::Kind::Write;
            call->value = *it;
        } else {
            call->kind = Call::Kind::Remove;
        }
        // On any failure the key goes back to unsaved_ and memory-only mode continues. If the
        // failure was a timeout, the late answer can start a new catch-up through lateAnswer().
        if (co_await ask(call) != Answer::Done) {
            unsaved_.insert(key);
            catchingUp_ = false;
            co_return;
        }
    }
    catchingUp_ = false;
    // memory_ is reset only after unsaved_ is empty, so no change made during the outage is lost.
    memoryOnly_ = false;
    memory_ = MemorySecretStore();
    logInfo(QStringLiteral("The system keyring answered; the session is kept there again"));
}

Task<std::optional<QByteArray>> FallbackSecretStore::read(QString key) {
    if (!memoryOnly_ && primary_) {
        auto call = std::make_shared<Call>();
        call->kind = Call::Kind::Read;
        call->key = key;
        // When the primary fails or times out, the read falls back to memory. After a switch that
        // can return nothing for a key the primary holds.
        if (co_await ask(call) == Answer::Done) {
            co_return call->result;
        }
    }
    co_return co_await memory_.read(key);
}

Task<void> FallbackSecretStore::write(QString key, QByteArray value) {
    if (!memoryOnly_ && primary_) {
        auto call = std::make_shared<Call>();
        call->kind = Call::Kind::Write;
        call->key = key;
        call->value = value;
        if (co_await ask(call) == Answer::Done) {
            co_return;
        }
    }
    // Reached in memory-only mode, without a primary, or after a failed primary call. The key is
    // recorded for catchUp().
    co_await writeToMemory(key, value);
}

Task<void> FallbackSecretStore::remove(QString key) {
    if (!memoryOnly_ && primary_) {
        auto call = std::make_shared<Call>();
        call->kind = Call::Kind::Remove;
        call->key = key;
        if (co_await ask(call) == Answer::Done) {
            co_return;
        }
    }
    co_await writeToMemory(key, std::nullopt);
}

} // namespace korvanta::platform::supabase

#include "secret_store.moc"
