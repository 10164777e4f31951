// A record's JSON form written once: each field's key, the member it fills and whether it must
// be present, in the record's key order. Reading and writing both follow that one list, so a
// key cannot be read under one name and written under another, and the writer's key order (a
// stored format for some records) is the list's order.
#pragma once

#include "shared/models/json_fields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvanta {

template <typename Record>
struct JsonRecordField {
    QString key;
    // Reads the key into the record; throws FormatException (through the reader) when it
    // breaks the field's rule.
    std::function<void(const JsonFieldReader&, const QString& key, Record&)> read;
    std::function<QJsonValue(const Record&)> write;
};

template <typename Record>
class JsonRecordFormat {
public:
    JsonRecordFormat(QString recordName, std::initializer_list<JsonRecordField<Record>> fields)
        : recordName_(std::move(recordName)), fields_(fields) {}

    // A default-constructed record with every field read in the list's order: the first key
    // at fault throws, named with the record's name.
    Record read(const QJsonObject& json) const {
        const JsonFieldReader reader(json, recordName_);
        Record record;
        for (const JsonRecordField<Record>& field : fields_) field.read(reader, field.key, record);
        return record;
    }

    // Every key in the list's order, each present (null for an absent optional value).
    OrderedJson write(const Record& record) const {
        OrderedJson json;
        for (const JsonRecordField<Record>& field : fields_) json.insert(field.key, field.write(record));
        return json;
    }

private:
    QString recordName_;
    QList<JsonRecordField<Record>> fields_;
};

namespace json_record_detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
QJsonValue toJsonValue(const T& value) {
    if constexpr (IsOptional<T>::value) {
        return jsonOrNull(value);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return value.toIso8601();
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return QJsonArray::fromStringList(value);
    } else if constexpr (std::is_same_v<T, QVariantMap>) {
        return QJsonObject::fromVariantMap(value);
    } else {
        return QJsonValue(value);
    }
}

}  // namespace json_record_detail

// A field that must be present and not null: a text, a number or a date-time.
template <typename Record, typename T>
JsonRecordField<Record> requiredField(const QString& key, T Record::*member) {
    static_assert(std::is_same_v<T, QString> || std::is_same_v<T, double> || std::is_same_v<T, DateTime>,
                  "a required field is a text, a number or a date-time");
    return {key,
            [member](const JsonFieldReader& reader, const QString& k, Record& record) {
                if constexpr (std::is_same_v<T, QString>) {
                    record.*member = reader.requiredText(k);
                } else if constexpr (std::is_same_v<T, double>) {
                    record.*member = reader.requiredDouble(k);
                } else {
                    record.*member = reader.requiredDateTime(k);
                }
            },
            [member](const Record& record) { return json_record_detail::toJsonValue(record.*member); }};
}

// A field that may be absent or null: an optional member then stays none, any other keeps the
// value a default-constructed record gives it. A present value of the wrong kind still throws.
template <typename Record, typename T>
JsonRecordField<Record> optionalField(const QString& key, T Record::*member) {
    return {key,
            [member](const JsonFieldReader& reader, const QString& k, Record& record) {
                T& value = record.*member;
                if constexpr (std::is_same_v<T, std::optional<QString>>) {
                    value = reader.optionalText(k);
                } else if constexpr (std::is_same_v<T, std::optional<double>>) {
                    value = reader.optionalDouble(k);
                } else if constexpr (std::is_same_v<T, std::optional<qint64>>) {
                    value = reader.optionalInt(k);
                } else if constexpr (std::is_same_v<T, std::optional<DateTime>>) {
                    value = reader.optionalDateTime(k);
                } else if constexpr (std::is_same_v<T, QString>) {
                    value = reader.optionalText(k).value_or(value);
                } else if constexpr (std::is_same_v<T, double>) {
                    value = reader.doubleOr(k, value);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    value = reader.intOr(k, value);
                } else if constexpr (std::is_same_v<T, bool>) {
                    value = reader.boolOr(k, value);
                } else if constexpr (std::is_same_v<T, QStringList>) {
                    value = reader.textListOr(k);
                } else {
                    static_assert(std::is_same_v<T, QVariantMap>, "no reading rule for this member type");
                    value = reader.mapOr(k);
                }
            },
            [member](const Record& record) { return json_record_detail::toJsonValue(record.*member); }};
}

}  // namespace korvanta
