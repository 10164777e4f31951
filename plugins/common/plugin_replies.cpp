// The answers plug-ins share and the argument readers.
#include "plugins/common/plugin_replies.h"

#include <QMetaType>
#include <QVariantMap>

namespace korvanta::plugins {

namespace {

// This is the shared lookup for the readers. A value that is not a QVariantMap, or a missing key,
// gives nullopt. A key that is present with a null value still counts as found.
std::optional<QVariant> entry(const QVariant& arguments, const QString& key) {
    if (arguments.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = arguments.toMap();
    const auto it = map.constFind(key);
    if (it == map.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

}  // namespace

// The name comes first: "Deep links" gives "Deep links is not available on this platform".
QString unavailableMessage(const QString& name) {
    return name + QStringLiteral(" is not available on this platform");
}

// Each reply helper turns its constant code into a QString and passes the caller's text unchanged
// as the message.
void replyUnavailable(const runtime::MethodResult& result, const QString& name) {
    result.error(QString::fromLatin1(kUnavailableCode), unavailableMessage(name));
}

void replyNotConfigured(const runtime::MethodResult& result, const QString& message) {
    result.error(QString::fromLatin1(kNotConfiguredCode), message);
}

void replyBadArguments(const runtime::MethodResult& result, const QString& message) {
    result.error(QString::fromLatin1(kBadArgumentsCode), message);
}

// The type check is strict: a number under the key gives nullopt rather than its text.
std::optional<QString> stringArgument(const QVariant& arguments, const QString& key) {
    const auto value = entry(arguments, key);
    if (!value || value->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value->toString();
}

// Two shapes are accepted, a QStringList or a QVariantList whose elements are all strings.
std::optional<QStringList> stringListArgument(const QVariant& arguments, const QString& key) {
    const auto value = entry(arguments, key);
    if (!value) {
        return std::nullopt;
    }
    if (value->typeId() == QMetaType::QStringList) {
        return value->toStringList();
    }
    if (value->typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    QStringList out;
    const QVariantList list = value->toList();
    out.reserve(list.size());
    // One non-string element rejects the whole list, so ["a", 1] gives nullopt rather than ["a"].
    // An empty list gives an empty QStringList.
    for (const QVariant& element : list) {
        if (element.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        out.append(element.toString());
    }
    return out;
}

// This is true for a value of any type, so a present null can be told apart from a missing entry.
bool hasArgument(const QVariant& arguments, const QString& key) {
    return entry(arguments, key).has_value();
}

}  // namespace korvanta::plugins
