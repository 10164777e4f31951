// The preferences client: method names and argument maps of the preferences plug-in.
#include "core/channels/preferences_store.h"

namespace korvanta {

namespace {

// Builds the argument map for a key-only call, used by getString, getStringList and remove.
QVariantMap keyed(const QString& key) {
    return {{QStringLiteral("key"), key}};
}

// Adds the value under "value" beside "key", for the two setters.
QVariantMap keyed(const QString& key, const QVariant& value) {
    return {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
}

}  // namespace

// Awaits the raw reply, and optionalStringReply turns it into a text or std::nullopt; the label
// passed is "preference " followed by the key, for example "preference theme".
Task<std::optional<QString>> PreferencesStore::getString(QString key) const {
    const QVariant value = co_await call(QStringLiteral("getString"), keyed(key));
    co_return optionalStringReply(value, QStringLiteral("preference ") + key);
}

// Hands back callForBool's task without awaiting it, so this method is a plain function, not a
// coroutine.
Task<bool> PreferencesStore::setString(QString key, QString value) const {
    return callForBool(QStringLiteral("setString"), keyed(key, value));
}

Task<std::optional<QStringList>> PreferencesStore::getStringList(QString key) const {
    const QVariant value = co_await call(QStringLiteral("getStringList"), keyed(key));
    co_return optionalStringListReply(value, QStringLiteral("preference ") + key);
}

Task<bool> PreferencesStore::setStringList(QString key, QStringList value) const {
    return callForBool(QStringLiteral("setStringList"), keyed(key, value));
}

Task<bool> PreferencesStore::remove(QString key) const {
    return callForBool(QStringLiteral("remove"), keyed(key));
}

// getAll sends no arguments; mapReply turns the reply into the map, labelled "getAll".
Task<QVariantMap> PreferencesStore::getAll() const {
    const QVariant reply = co_await call(QStringLiteral("getAll"));
    co_return mapReply(reply, QStringLiteral("getAll"));
}

Task<bool> PreferencesStore::clear() const {
    return callForBool(QStringLiteral("clear"));
}

}  // namespace korvanta
