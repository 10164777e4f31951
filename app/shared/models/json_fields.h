// Reading and writing the records' JSON: a strict reader that names the key at fault, and an
// ordered object for writers whose key order is part of a stored format.
#pragma once

#include "platform/core/date_time.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace korvanta {

// A JSON object whose keys keep the order they were inserted in (QJsonObject sorts them).
class OrderedJson {
public:
    using Entry = std::pair<QString, QJsonValue>;

    void insert(const QString& key, const QJsonValue& value);
    const QList<Entry>& entries() const { return entries_; }
    QStringList keys() const;
    QJsonValue value(const QString& key) const;
    bool contains(const QString& key) const;
    qsizetype size() const { return entries_.size(); }

    QJsonObject toObject() const;
    // Serialised with the keys in insertion order.
    QByteArray toJson(QJsonDocument::JsonFormat format = QJsonDocument::Compact) const;

private:
    QList<Entry> entries_;
};

// Reads the fields of one record. Every accessor throws FormatException naming the key when the
// value breaks the rule; nothing is ever substituted for a wrong value.
class JsonFieldReader {
public:
    JsonFieldReader(const QJsonObject& object, QString recordName);

    QString requiredText(const QString& key) const;
    std::optional<QString> optionalText(const QString& key) const;
    // Any JSON number, as floating-point.
    double requiredDouble(const QString& key) const;
    std::optional<double> optionalDouble(const QString& key) const;
    double doubleOr(const QString& key, double fallback) const;
    // Any JSON number, truncated toward zero; values outside the 64-bit range fail.
    std::optional<qint64> optionalInt(const QString& key) const;
    qint64 intOr(const QString& key, qint64 fallback) const;
    bool boolOr(const QString& key, bool fallback) const;
    // A list of texts (or null/absent: empty); any non-text element fails.
    QStringList textListOr(const QString& key) const;
    // A map with text keys (or null/absent: empty).
    QVariantMap mapOr(const QString& key) const;
    DateTime requiredDateTime(const QString& key) const;
    std::optional<DateTime> optionalDateTime(const QString& key) const;

    // The object under `key`, read by the same rules and named "<record>.<key>"; absent, null
    // or anything but an object reads as an empty object, for free-form nested objects.
    JsonFieldReader nestedOrEmpty(const QString& key) const;

    const QJsonObject& object() const { return object_; }

private:
    [[noreturn]] void fail(const QString& key, const QString& expected) const;
    std::optional<QJsonValue> present(const QString& key) const;  // none when absent or null

    QJsonObject object_;
    QString recordName_;
};

// The object under `key`, or an empty one when the key is absent or holds anything else: for
// free-form nested objects (a row's `metadata`) that are read leniently, key by key.
QJsonObject objectOrEmpty(const QJsonObject& json, const QString& key);

// For records read more tolerantly than JsonFieldReader does: the text under `key`, none when
// absent or null; any other kind throws FormatException with `typeError` (its %1 is the key).
std::optional<QString> optionalJsonText(const QJsonObject& json, const QString& key, const QString& typeError);

// Writers' helpers: optional values become null.
QJsonValue jsonOrNull(const std::optional<QString>& value);
QJsonValue jsonOrNull(const std::optional<double>& value);
QJsonValue jsonOrNull(const std::optional<qint64>& value);
QJsonValue jsonOrNull(const std::optional<DateTime>& value);

}  // namespace korvanta
