// SecretStore: where the client keeps its session between runs. The default is the system
// keyring (KeychainSecretStore) behind a FallbackSecretStore, which keeps the secret in memory
// only once the keyring has failed to answer. Nothing here ever writes to the preferences store;
// the absence memo (AbsenceMemoSecretStore) holds key names, never a value.
#pragma once

#include "platform/async/task.h"
#include "platform/async/task_scope.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace korvanta::platform::supabase {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored value, or std::nullopt when there is none. Throws when the store cannot answer.
    virtual Task<std::optional<QByteArray>> read(QString key) = 0;
    virtual Task<void> write(QString key, QByteArray value) = 0;
    // Removing a missing key is no failure.
    virtual Task<void> remove(QString key) = 0;
};

// Keeps the values for the life of the object.
class MemorySecretStore : public SecretStore {
public:
    Task<std::optional<QByteArray>> read(QString key) override;
    Task<void> write(QString key, QByteArray value) override;
    Task<void> remove(QString key) override;

    // For tests: the values held now.
    const QHash<QString, QByteArray>& values() const noexcept { return values_; }

private:
    QHash<QString, QByteArray> values_;
};

// Wraps a slow store (the system keyring) with a small file of the keys it was last seen not
// to hold, so that a start with nothing stored (a signed-out user) is answered at once instead
// of waiting for the keyring. The file only ever says "not stored":
//   - a key enters it only after the wrapped store answered that it holds nothing for the key
//     (a read that found nothing, a removal that succeeded);
//   - a key leaves it before a value is written for it, so a run that ends between the two
//     leaves a key that is asked for again, never a stored value hidden behind the file.
// The file is read again on every call (another run of the program may have changed it). A
// file that cannot be read means "ask the store"; one that cannot be rewritten when a value is
// about to be written is deleted. A read or removal that a write overtook while it ran marks
// nothing. Failures of the wrapped store pass through unchanged.
class AbsenceMemoSecretStore : public SecretStore {
public:
    AbsenceMemoSecretStore(std::unique_ptr<SecretStore> inner, QString memoFile);

    Task<std::optional<QByteArray>> read(QString key) override;
    Task<void> write(QString key, QByteArray value) override;
    Task<void> remove(QString key) override;

    // Whether the memo at `memoFile` lists any key: a start can tell from it, before it knows
    // which key it will read, that the keyring will most likely not be asked.
    static bool listsAnyKey(const QString& memoFile);

private:
    static QSet<QString> absentKeysIn(const QString& memoFile);
    QSet<QString> absentKeys() const { return absentKeysIn(memoFile_); }
    void markAbsent(const QString& key);
    void forgetAbsence(const QString& key);
    bool save(const QSet<QString>& keys) const;

    std::unique_ptr<SecretStore> inner_;
    QString memoFile_;
    // Counts the writes begun, so an answer that a write overtook is not taken as absence.
    quint64 writes_ = 0;
};

// Tries the primary store; at its first failure (or when it does not answer within the
// timeout) it logs one warning and from then on keeps every value in memory only.
// A call that ran out of time is not abandoned: it keeps running here until the primary store
// answers (a keyring may be waiting for the user to answer a password prompt). When that late
// answer is a success, every value changed in memory since is written to the primary store and
// the store uses it again; a late failure leaves it in memory only.
class FallbackSecretStore : public SecretStore {
public:
    FallbackSecretStore(std::unique_ptr<SecretStore> primary, std::chrono::milliseconds timeout);
    ~FallbackSecretStore() override;

    Task<std::optional<QByteArray>> read(QString key) override;
    Task<void> write(QString key, QByteArray value) override;
    Task<void> remove(QString key) override;

    // True while the primary store is out of use and values live in memory only.
    bool memoryOnly() const noexcept { return memoryOnly_; }

private:
    struct Call;
    enum class Answer { Done, Failed, NoAnswer };

    // Runs one call on the primary store and waits for it at most the timeout.
    Task<Answer> ask(std::shared_ptr<Call> call);
    static Task<void> runCall(SecretStore* primary, std::shared_ptr<Call> call,
                              FallbackSecretStore* owner);
    void lateAnswer(bool succeeded);
    Task<void> catchUp();
    void switchToMemory(const QString& reason);
    Task<void> writeToMemory(QString key, std::optional<QByteArray> value);

    std::unique_ptr<SecretStore> primary_;
    std::chrono::milliseconds timeout_;
    MemorySecretStore memory_;
    // Keys changed in memory while the primary store was out of use.
    QSet<QString> unsaved_;
    bool memoryOnly_ = false;
    bool catchingUp_ = false;
    // Owns the calls on the primary store, so a late answer always finds this object.
    TaskScope scope_;
};

} // namespace korvanta::platform::supabase
