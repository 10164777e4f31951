// The preferences store.
#include "plugins/preferences/preferences_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QtDebug>

#include <utility>

namespace korvanta::plugins {

namespace {

// Answers a list only for a JSON array whose every element is a string; an empty array gives an
// empty list, while ["a", 1] or a plain string gives nullopt, so one stray element hides the whole
// entry.
std::optional<QStringList> toStringList(const QJsonValue& value) {
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString()) {
            return std::nullopt;
        }
        out.append(element.toString());
    }
    return out;
}

}  // namespace

// Loading happens here, so the store is usable, and recovered() settled, as soon as it is
// constructed.
PreferencesStore::PreferencesStore(QString filePath) : filePath_(std::move(filePath)) {
    load();
}

void PreferencesStore::load() {
    QFile file(filePath_);
    // A missing file is a normal first start: values stay empty and recovered() stays false.
    if (!file.exists()) {
        return;
    }
    if (file.size() > kMaxFileSize) {
        moveAside(QStringLiteral("file is larger than %1 bytes").arg(kMaxFileSize));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(QStringLiteral("cannot be read: ") + file.errorString());
        return;
    }
    // The read is capped at kMaxFileSize + 1 bytes, so memory stays bounded even if the file grew
    // after the size check.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    file.close();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        moveAside(QStringLiteral("not valid JSON: ") + parseError.errorString());
        return;
    }
    // Valid JSON whose top level is an array or a scalar is also treated as damaged.
    if (!document.isObject()) {
        moveAside(QStringLiteral("not a JSON object"));
        return;
    }
    values_ = document.object();
}

void PreferencesStore::moveAside(const QString& reason) {
    // The UTC stamp includes milliseconds; if that name is taken, -1, -2 and so on are appended
    // until a free one is found, e.g. preferences.json.corrupt-<stamp>-1.
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString target = filePath_ + QStringLiteral(".corrupt-") + stamp;
    for (int n = 1; QFileInfo::exists(target); ++n) {
        target = filePath_ + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') +
                 QString::number(n);
    }
    if (QFile::rename(filePath_, target)) {
        recoveredPath_ = target;
        qWarning().noquote() << QStringLiteral("Preferences file %1 was damaged (%2); moved aside "
                                               "to %3, starting empty")
                                    .arg(filePath_, reason, target);
    } else {
        // Still start empty; the next save replaces the damaged file.
        qWarning().noquote() << QStringLiteral("Preferences file %1 was damaged (%2) and could "
                                               "not be moved aside; starting empty")
                                    .arg(filePath_, reason);
        // recoveredPath_ is set to the file's own path so recovered() still reports true when the
        // rename failed.
        recoveredPath_ = filePath_;
    }
    // Values are emptied on both paths, so the store never keeps part of a damaged file.
    values_ = QJsonObject();
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    // An absent key yields an undefined QJsonValue, which fails isString just as a number or a
    // list does.
    const QJsonValue value = values_.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
    return toStringList(values_.value(key));
}

QVariantMap PreferencesStore::getAll() const {
    QVariantMap out;
    for (auto it = values_.constBegin(); it != values_.constEnd(); ++it) {
        // Entries that are neither a text nor a list of texts are left out of the map but stay in
        // values_, and so in the file.
        if (it.value().isString()) {
            out.insert(it.key(), it.value().toString());
        } else if (auto list = toStringList(it.value())) {
            out.insert(it.key(), *list);
        }
    }
    return out;
}

bool PreferencesStore::setString(const QString& key, const QString& value) {
    // Changes are built on a copy, and values_ is replaced only inside a successful commit, so a
    // failed save leaves memory and file as they were; other keys, including ones of other JSON
    // types, are carried over.
    QJsonObject next = values_;
    next.insert(key, value);
    return commit(next);
}

bool PreferencesStore::setStringList(const QString& key, const QStringList& value) {
    QJsonObject next = values_;
    next.insert(key, QJsonArray::fromStringList(value));
    return commit(next);
}

bool PreferencesStore::remove(const QString& key) {
    // Removing an absent key succeeds without writing, so no file or folder is created for it.
    if (!values_.contains(key)) {
        return true;
    }
    QJsonObject next = values_;
    next.remove(key);
    return commit(next);
}

bool PreferencesStore::clear() {
    // Clearing always writes, leaving a file that holds an empty object even when none existed
    // before.
    return commit(QJsonObject());
}

bool PreferencesStore::commit(const QJsonObject& next) {
    const QFileInfo info(filePath_);
    // mkpath also succeeds when the folder already exists; only a failure to create it stops the
    // save.
    if (!QDir().mkpath(info.absolutePath())) {
        lastError_ = QStringLiteral("cannot create folder ") + info.absolutePath();
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so after a
    // short write or a failed commit, cancelWriting leaves the old file in place.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        lastError_ = file.errorString();
        return false;
    }
    const QByteArray bytes = QJsonDocument(next).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        lastError_ = file.errorString();
        file.cancelWriting();
        return false;
    }
    values_ = next;
    // A success clears lastError_, so it is empty after every successful save.
    lastError_.clear();
    return true;
}

}  // namespace korvanta::plugins
