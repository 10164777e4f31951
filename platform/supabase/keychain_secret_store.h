// KeychainSecretStore: secrets in the system keyring (Secret Service) through QtKeychain.
// Never falls back to a plain-text file: a keyring that cannot answer is an exception, and
// FallbackSecretStore decides what happens then.
#pragma once

#include "platform/supabase/secret_store.h"

namespace korvanta::platform::supabase {

class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    Task<std::optional<QByteArray>> read(QString key) override;
    Task<void> write(QString key, QByteArray value) override;
    Task<void> remove(QString key) override;

    // Loads the keyring library QtKeychain opens on its first job (and the libraries it pulls
    // in), so that the first read does not pay for it on the UI thread. Safe on any thread;
    // does nothing where the library is missing.
    static void preloadKeyringLibrary();

private:
    QString service_;
};

} // namespace korvanta::platform::supabase
