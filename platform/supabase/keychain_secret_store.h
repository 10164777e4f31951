// KeychainSecretStore: secrets in the system keyring (Secret Service) through QtKeychain.
// Never falls back to a plain-text file: a keyring that cannot answer is an exception, and
// FallbackSecretStore decides what happens then.
//
// Before each call it asks the session bus whether any keyring service QtKeychain can talk to
// is running or can be started there; when the bus lists none, the call fails at once (the
// library would find that out only after loading itself and trying each kind of keyring in
// turn, some 20-30 ms). When the bus cannot tell (no session bus, no answer), the library is
// asked as before.
#pragma once

#include "platform/supabase/secret_store.h"

#include <QStringList>

namespace korvanta::platform::supabase {

class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    Task<std::optional<QByteArray>> read(QString key) override;
    Task<void> write(QString key, QByteArray value) override;
    Task<void> remove(QString key) override;

    // Loads the keyring library QtKeychain opens on its first job (and the libraries it pulls
    // in), so that the first read does not pay for it on the UI thread. Safe on any thread;
    // does nothing where the library is missing, or when the session bus lists no keyring
    // service (nothing will load it then).
    static void preloadKeyringLibrary();

    // Whether one of the keyring services is among the bus names given: those running and
    // those the bus can start.
    static bool listsKeyringService(const QStringList& running, const QStringList& startable);

private:
    QString service_;
};

} // namespace korvanta::platform::supabase
