/*
 * Keeps JSON objects in insertion order and reads record fields strictly. OrderedJson holds a list
 * of key/value pairs searched linearly, and toJson builds the object's text by hand, taking each
 * key's and value's text from Qt through valueText. In JsonFieldReader, each accessor first calls
 * present, which treats absent and null alike, then checks the value's kind and calls fail, which
 * always throws FormatException. The free helpers serve lenient readers and writers:
 * objectOrEmpty, optionalJsonText, and jsonOrNull turning none into null.
 */
#include "shared/models/json_fields.h"

#include "platform/core/exception.h"

#include <QJsonArray>

#include <cmath>

namespace korvanta {

// A repeated key replaces the value in place and keeps its first position: inserting "a", "b",
// then "a" again leaves the order a, b with the new value of a. Because of this, entries_ never
// holds a key twice.
void OrderedJson::insert(const QString& key, const QJsonValue& value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries_.append({key, value});
}

QStringList OrderedJson::keys() const {
    QStringList out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) out.append(entry.first);
    return out;
}

// An absent key gives Undefined, as QJsonObject::value does, so callers can tell it apart from a
// stored null.
QJsonValue OrderedJson::value(const QString& key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key) return entry.second;
    }
    return QJsonValue(QJsonValue::Undefined);
}

bool OrderedJson::contains(const QString& key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key) return true;
    }
    return false;
}

// The result loses the insertion order, since QJsonObject keeps its keys sorted; only toJson and
// entries() keep the order.
QJsonObject OrderedJson::toObject() const {
    QJsonObject object;
    for (const auto& entry : entries_) object.insert(entry.first, entry.second);
    return object;
}

namespace {

// Qt serialises only documents; a one-element array gives the value's own text.
QByteArray valueText(const QJsonValue& value) {
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the enclosing brackets of the one-element array: the value "x" is serialised as ["x"],
    // and the middle leaves "x" with its quotes and escapes.
    return text.mid(1, text.size() - 2);
}

}  // namespace

// Only the top level follows the format. Nested objects and arrays are always compact, because
// valueText asks for Compact. For example, entries a=1 and b="x" give {"a":1,"b":"x"} in compact
// form, and each entry goes on its own line indented by four spaces in indented form.
QByteArray OrderedJson::toJson(QJsonDocument::JsonFormat format) const {
    const bool indented = format == QJsonDocument::Indented;
    QByteArray out = "{";
    bool first = true;
    for (const auto& entry : entries_) {
        if (!first) out += ',';
        first = false;
        if (indented) out += "\n    ";
        // The key goes through valueText as a JSON string, so its quoting and escaping come from
        // Qt.
        out += valueText(QJsonValue(entry.first));
        out += indented ? ": " : ":";
        out += valueText(entry.second);
    }
    // The closing newline is added only after entries, so an empty object prints "{}" in both
    // formats.
    if (indented && !entries_.isEmpty()) out += '\n';
    out += '}';
    return out;
}

JsonFieldReader::JsonFieldReader(const QJsonObject& object, QString recordName)
    : object_(object), recordName_(std::move(recordName)) {}

// The message says only whether the value was absent, null or of another kind; it never repeats
// the value itself.
void JsonFieldReader::fail(const QString& key, const QString& expected) const {
    const QJsonValue value = object_.value(key);
    const QString found = value.isUndefined() ? QStringLiteral("nothing")
                          : value.isNull()    ? QStringLiteral("null")
                                              : QStringLiteral("a value of another kind");
    throw FormatException(QStringLiteral("%1: key `%2` must hold %3, found %4")
                              .arg(recordName_, key, expected, found));
}

std::optional<QJsonValue> JsonFieldReader::present(const QString& key) const {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return value;
}

QString JsonFieldReader::requiredText(const QString& key) const {
    const auto value = present(key);
    // Since fail never returns, the dereference below is reached only with a present string.
    if (!value || !value->isString()) fail(key, QStringLiteral("text"));
    return value->toString();
}

std::optional<QString> JsonFieldReader::optionalText(const QString& key) const {
    const auto value = present(key);
    if (!value) return std::nullopt;
    if (!value->isString()) fail(key, QStringLiteral("text or null"));
    return value->toString();
}

double JsonFieldReader::requiredDouble(const QString& key) const {
    const auto value = present(key);
    // NaN and infinite doubles also fail, so a returned value is always finite.
    if (!value || !value->isDouble() || !std::isfinite(value->toDouble())) {
        fail(key, QStringLiteral("a number"));
    }
    return value->toDouble();
}

std::optional<double> JsonFieldReader::optionalDouble(const QString& key) const {
    const auto value = present(key);
    if (!value) return std::nullopt;
    if (!value->isDouble() || !std::isfinite(value->toDouble())) {
        fail(key, QStringLiteral("a number or null"));
    }
    return value->toDouble();
}

// The fallback covers only an absent or null key; a present value of the wrong kind still throws
// through optionalDouble.
double JsonFieldReader::doubleOr(const QString& key, double fallback) const {
    return optionalDouble(key).value_or(fallback);
}

std::optional<qint64> JsonFieldReader::optionalInt(const QString& key) const {
    const auto value = present(key);
    if (!value) return std::nullopt;
    if (!value->isDouble()) fail(key, QStringLiteral("a number or null"));
    // Truncates toward zero: 3.9 gives 3, and -3.9 gives -3.
    const double number = std::trunc(value->toDouble());
    // 2^63 is exactly representable; everything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // The range is half-open: -2^63 passes and 2^63 fails, matching qint64. This makes the cast
    // below well defined.
    if (!std::isfinite(number) || number >= kLimit || number < -kLimit) {
        fail(key, QStringLiteral("a number in the integer range"));
    }
    return static_cast<qint64>(number);
}

qint64 JsonFieldReader::intOr(const QString& key, qint64 fallback) const {
    return optionalInt(key).value_or(fallback);
}

bool JsonFieldReader::boolOr(const QString& key, bool fallback) const {
    const auto value = present(key);
    if (!value) return fallback;
    if (!value->isBool()) fail(key, QStringLiteral("a boolean or null"));
    return value->toBool();
}

// One non-text element fails the whole key. An empty array gives an empty list, the same as absent
// or null.
QStringList JsonFieldReader::textListOr(const QString& key) const {
    const auto value = present(key);
    if (!value) return {};
    if (!value->isArray()) fail(key, QStringLiteral("a list of texts or null"));
    QStringList out;
    const QJsonArray array = value->toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString()) fail(key, QStringLiteral("a list of texts only"));
        out.append(element.toString());
    }
    return out;
}

QVariantMap JsonFieldReader::mapOr(const QString& key) const {
    const auto value = present(key);
    if (!value) return {};
    if (!value->isObject()) fail(key, QStringLiteral("a map or null"));
    return value->toObject().toVariantMap();
}

// Only the value's kind is checked here; its content is left to DateTime::parse.
DateTime JsonFieldReader::requiredDateTime(const QString& key) const {
    const auto value = present(key);
    if (!value || !value->isString()) fail(key, QStringLiteral("an ISO-8601 date-time text"));
    return DateTime::parse(value->toString());
}

std::optional<DateTime> JsonFieldReader::optionalDateTime(const QString& key) const {
    const auto value = present(key);
    if (!value) return std::nullopt;
    if (!value->isString()) fail(key, QStringLiteral("an ISO-8601 date-time text or null"));
    return DateTime::parse(value->toString());
}

// Names nest, so a record "Station" read under "metadata" reports keys as "Station.metadata", and
// a further level appends again.
JsonFieldReader JsonFieldReader::nestedOrEmpty(const QString& key) const {
    return JsonFieldReader(objectOrEmpty(object_, key), recordName_ + QLatin1Char('.') + key);
}

QJsonObject objectOrEmpty(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    return value.isObject() ? value.toObject() : QJsonObject();
}

std::optional<QString> optionalJsonText(const QJsonObject& json, const QString& key, const QString& typeError) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    // typeError's %1 receives the key.
    if (!value.isString()) throw FormatException(typeError.arg(key));
    return value.toString();
}

QJsonValue jsonOrNull(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonOrNull(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonOrNull(const std::optional<qint64>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonOrNull(const std::optional<DateTime>& value) {
    // A date-time is written as its toIso8601 text, the form requiredDateTime and optionalDateTime
    // read back.
    return value ? QJsonValue(value->toIso8601()) : QJsonValue(QJsonValue::Null);
}

}  // namespace korvanta
