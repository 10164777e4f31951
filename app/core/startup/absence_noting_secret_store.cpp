/*
 * Wraps another secret store with a file listing the keys known to be empty, consulted before the
 * store behind. read() answers std::nullopt for a listed key without asking the store behind, and
 * lists a key when that store returns nothing. write() unlists the key before writing, and
 * remove() lists it only after the removal returned. absentKeys() and note() read the file again
 * on every call, so no list is held in memory.
 */
#include "core/startup/absence_noting_secret_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace korvanta {

AbsenceNotingSecretStore::AbsenceNotingSecretStore(std::unique_ptr<platform::supabase::SecretStore> behind,
                                                   QString noteFile)
    : behind_(std::move(behind)), noteFile_(std::move(noteFile)) {}

QString AbsenceNotingSecretStore::defaultNoteFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/keyring-absent-keys");
}

QSet<QString> AbsenceNotingSecretStore::absentKeys() const {
    QSet<QString> keys;
    QFile file(noteFile_);
    // A missing or unreadable file means no keys are known to be absent, so every read goes to the
    // store behind.
    if (!file.open(QIODevice::ReadOnly)) return keys;
    // A few short lines at most; anything longer is no note of ours.
    const QByteArray text = file.read(64 * 1024);
    // Empty pieces are skipped, so the newline after the last key adds no empty key.
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty()) keys.insert(QString::fromUtf8(line));
    }
    return keys;
}

void AbsenceNotingSecretStore::note(const QString& key, bool absent) {
    QSet<QString> keys = absentKeys();
    // When the file already says the same thing, nothing is rewritten.
    if (keys.contains(key) == absent) return;
    if (absent) {
        keys.insert(key);
    } else {
        keys.remove(key);
    }
    // With no keys left, the file is removed rather than left empty.
    if (keys.isEmpty()) {
        QFile::remove(noteFile_);
        return;
    }
    QDir().mkpath(QFileInfo(noteFile_).absolutePath());
    // QSaveFile writes to a temporary file and replaces the note only on commit, so a failed write
    // leaves the old list in place.
    QSaveFile file(noteFile_);
    if (!file.open(QIODevice::WriteOnly)) return;
    for (const QString& each : std::as_const(keys)) {
        file.write(each.toUtf8() + '\n');
    }
    // When unlisting, a failed commit deletes the whole note so the key cannot stay listed; when
    // listing, the old list is simply kept.
    if (!file.commit() && !absent) {
        // The key must not stay noted as absent once a value is on its way.
        QFile::remove(noteFile_);
    }
}

Task<std::optional<QByteArray>> AbsenceNotingSecretStore::read(QString key) {
    if (absentKeys().contains(key)) co_return std::nullopt;
    std::optional<QByteArray> value = co_await behind_->read(key);
    if (!value) note(key, true);
    co_return value;
}

Task<void> AbsenceNotingSecretStore::write(QString key, QByteArray value) {
    note(key, false);
    co_await behind_->write(std::move(key), std::move(value));
}

Task<void> AbsenceNotingSecretStore::remove(QString key) {
    // The key is listed only after the removal returns; if the removal throws, the note is left
    // unchanged.
    co_await behind_->remove(key);
    note(key, true);
}

}  // namespace korvanta
