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

private:
    QString service_;
};

} // namespace korvanta::platform::supabase
