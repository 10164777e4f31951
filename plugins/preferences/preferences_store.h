// The preferences store: text values and text lists by key, kept in one JSON object file.
//
// Every change rewrites the whole file atomically (QSaveFile), so a crash mid-write leaves the
// previous file intact. A file that cannot be read or decoded is moved aside under a
// timestamped name (never deleted, never a crash), a warning is logged and the store starts
// empty with `recovered()` set. Entries of other JSON types (from a hand-edited file) are kept
// in the file but read as absent.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace korvanta::plugins {

class PreferencesStore {
public:
    // Larger files are treated as damaged rather than read into memory.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    explicit PreferencesStore(QString filePath);

    const QString& filePath() const { return filePath_; }
    // True when a damaged file was moved aside while loading.
    bool recovered() const { return !recoveredPath_.isEmpty(); }
    // Where the damaged file went (empty when nothing was moved).
    const QString& recoveredPath() const { return recoveredPath_; }

    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    // Every text and text-list entry.
    QVariantMap getAll() const;

    // Each change answers false, and leaves the store unchanged, when the file cannot be
    // saved; lastError() then says why.
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);
    bool clear();
    const QString& lastError() const { return lastError_; }

private:
    void load();
    void moveAside(const QString& reason);
    bool commit(const QJsonObject& next);

    QString filePath_;
    QJsonObject values_;
    QString recoveredPath_;
    QString lastError_;
};

}  // namespace korvanta::plugins
