// OrderedJsonObject: a JSON object that keeps its keys in the order they were added.
// QJsonObject sorts its keys; procedure parameters and inserted rows go out in the order the
// caller gives, so request bodies are written from this type instead.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <initializer_list>
#include <utility>

namespace korvanta::platform::supabase {

class OrderedJsonObject {
public:
    using Field = std::pair<QString, QJsonValue>;

    OrderedJsonObject() = default;
    OrderedJsonObject(std::initializer_list<Field> fields);
    // Takes the object's keys in its own (sorted) order.
    OrderedJsonObject(const QJsonObject& object); // NOLINT(google-explicit-constructor)

    // Sets a key: an existing key keeps its place, a new one goes to the end.
    void insert(const QString& key, const QJsonValue& value);
    bool contains(const QString& key) const;
    QJsonValue value(const QString& key) const;
    void remove(const QString& key);
    bool isEmpty() const noexcept { return fields_.isEmpty(); }
    qsizetype size() const noexcept { return fields_.size(); }
    const QList<Field>& fields() const noexcept { return fields_; }
    QStringList keys() const;

    QJsonObject toObject() const;
    // Compact JSON text with the keys in order.
    QByteArray toJson() const;

    bool operator==(const OrderedJsonObject& other) const { return fields_ == other.fields_; }

private:
    QList<Field> fields_;
};

// Compact JSON text of any value (a bare scalar included, which QJsonDocument cannot write).
QByteArray compactJson(const QJsonValue& value);

} // namespace korvanta::platform::supabase
