// SecretStore: where the client keeps its session between runs. The default is the system
// keyring (KeychainSecretStore) behind a FallbackSecretStore, which keeps the secret in memory
// only once the keyring has failed to answer. Nothing here ever writes to the preferences store.
#pragma once

#include "platform/async/task.h"

#include <QByteArray>
#include <QHash>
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

// Tries the primary store; at its first failure (or when it does not answer within the
// timeout) it logs one warning and from then on keeps every value in memory only.
class FallbackSecretStore : public SecretStore {
public:
    FallbackSecretStore(std::unique_ptr<SecretStore> primary, std::chrono::milliseconds timeout);
    ~FallbackSecretStore() override;

    Task<std::optional<QByteArray>> read(QString key) override;
    Task<void> write(QString key, QByteArray value) override;
    Task<void> remove(QString key) override;

    // True once the primary store has failed and values live in memory only.
    bool memoryOnly() const noexcept { return memoryOnly_; }

private:
    void switchToMemory(const QString& reason);

    std::unique_ptr<SecretStore> primary_;
    std::chrono::milliseconds timeout_;
    MemorySecretStore memory_;
    bool memoryOnly_ = false;
};

} // namespace korvanta::platform::supabase
