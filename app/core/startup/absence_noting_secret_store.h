// AbsenceNotingSecretStore: a secret store in front of another (the system keyring) that notes,
// in a small file of its own, which keys it knows to hold nothing. A read of such a key answers
// "none" at once instead of asking the keyring: a signed-out start does not wait for the keyring's
// round trips before its first page. The file names keys only, never a value.
//
// A key is noted as absent when the store behind answers that it holds nothing, or once a
// removal succeeded; a write takes the note away before it asks the store behind (a write cut
// short leaves the key to be asked for again, never a value hidden behind the note). Without a
// readable note (a first start, a folder that cannot be written) every read goes to the store
// behind, as before. It sits right in front of the keyring, inside the store that falls back to
// memory: only the keyring's own answers are noted, never a read that ran out of time.
#pragma once

#include "platform/supabase/secret_store.h"

#include <QSet>
#include <QString>

#include <memory>

namespace korvanta {

class AbsenceNotingSecretStore : public platform::supabase::SecretStore {
public:
    // `noteFile` is where the absent keys are kept, one a line.
    AbsenceNotingSecretStore(std::unique_ptr<platform::supabase::SecretStore> behind, QString noteFile);

    Task<std::optional<QByteArray>> read(QString key) override;
    Task<void> write(QString key, QByteArray value) override;
    Task<void> remove(QString key) override;

    // <the application's data folder>/keyring-absent-keys.
    static QString defaultNoteFile();

private:
    QSet<QString> absentKeys() const;
    void note(const QString& key, bool absent);

    std::unique_ptr<platform::supabase::SecretStore> behind_;
    QString noteFile_;
};

}  // namespace korvanta
