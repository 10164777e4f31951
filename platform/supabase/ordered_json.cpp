/*
 * Keeps a JSON object's fields in insertion order, which QJsonObject does not since it orders its
 * keys. The fields are written out by hand, so a request body is serialised in the order it was
 * built. Lookups scan the field list linearly, and compactJson supplies the text of each key and
 * value.
 */
#include "platform/supabase/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace korvanta::platform::supabase {

OrderedJsonObject::OrderedJsonObject(std::initializer_list<Field> fields) {
    for (const Field& field : fields) {
        insert(field.first, field.second);
    }
}

// Takes the QJsonObject's iteration order, which is sorted by key, not the order the object was
// built in.
OrderedJsonObject::OrderedJsonObject(const QJsonObject& object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        fields_.append({it.key(), it.value()});
    }
}

// A repeated key replaces the value in its first position, so {{"a",1},{"b",2},{"a",3}} becomes
// a:3, b:2.
void OrderedJsonObject::insert(const QString& key, const QJsonValue& value) {
    for (Field& field : fields_) {
        if (field.first == key) {
            field.second = value;
            return;
        }
    }
    fields_.append({key, value});
}

bool OrderedJsonObject::contains(const QString& key) const {
    for (const Field& field : fields_) {
        if (field.first == key) {
            return true;
        }
    }
    return false;
}

QJsonValue OrderedJsonObject::value(const QString& key) const {
    for (const Field& field : fields_) {
        if (field.first == key) {
            return field.second;
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

void OrderedJsonObject::remove(const QString& key) {
    fields_.removeIf([&key](const Field& field) { return field.first == key; });
}

QStringList OrderedJsonObject::keys() const {
    QStringList result;
    result.reserve(fields_.size());
    for (const Field& field : fields_) {
        result.append(field.first);
    }
    return result;
}

QJsonObject OrderedJsonObject::toObject() const {
    QJsonObject object;
    for (const Field& field : fields_) {
        object.insert(field.first, field.second);
    }
    return object;
}

QByteArray OrderedJsonObject::toJson() const {
    QByteArray text = "{";
    bool first = true;
    for (const Field& field : fields_) {
        if (!first) {
            text += ',';
        }
        first = false;
        text += compactJson(QJsonValue(field.first));
        text += ':';
        text += compactJson(field.second);
    }
    text += '}';
    return text;
}

QByteArray compactJson(const QJsonValue& value) {
    if (value.isObject()) {
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    }
    if (value.isArray()) {
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    }
    // Undefined, which value() returns for an absent key, has no JSON form and is written as null.
    if (value.isUndefined()) {
        return "null";
    }
    // Wrap the scalar in an array and strip the brackets: QJsonDocument writes only containers,
    // and this keeps its escaping and number format.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For example, 1.5 gives "[1.5]" and then "1.5"; a string keeps its quotes and escapes.
    return text.mid(1, text.size() - 2);
}

} // namespace korvanta::platform::supabase
