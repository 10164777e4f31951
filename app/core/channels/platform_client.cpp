// The base of the channel clients.
#include "core/channels/platform_client.h"

#include "core/channels/platform_channel.h"
#include "core/runtime_context.h"

#include <QMetaType>

#include <utility>

namespace korvanta {

namespace {

// Treats an invalid QVariant (no value at all) and a valid one holding a null the same way, so a
// missing reply and an explicit null reply both read as absent.
bool isNull(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

}  // namespace

// useRuntime_ is fixed here from the argument because messenger_ is a QPointer. After a given
// messenger is destroyed, the pointer also reads null, and the flag keeps that client from falling
// back to the runtime's messenger.
PlatformClient::PlatformClient(QString channelName, runtime::BinaryMessenger* messenger)
    : channelName_(std::move(channelName)), messenger_(messenger), useRuntime_(messenger == nullptr) {}

// For a client built on a messenger that has since been destroyed, this returns null, and the call
// then answers "unimplemented" as the header describes.
runtime::BinaryMessenger* PlatformClient::messenger() const {
    return useRuntime_ ? RuntimeContext::messenger() : messenger_.data();
}

Task<QVariant> PlatformClient::call(QString method, QVariant arguments) const {
    return callPlatformMethod(messenger(), channelName_, std::move(method), std::move(arguments));
}

// `method` is copied into call() rather than moved, because it is still needed afterwards to name
// the method in a bad-reply error.
Task<bool> PlatformClient::callForBool(QString method, QVariant arguments) const {
    const QVariant reply = co_await call(method, std::move(arguments));
    co_return boolReply(reply, method);
}

void PlatformClient::throwBadReply(const QString& what) {
    throw PlatformException(QString::fromLatin1(kBadReplyCode),
                            QStringLiteral("Unexpected reply: ") + what);
}

bool PlatformClient::boolReply(const QVariant& value, const QString& what) {
    // Checks the exact type id, so a number or the text "true" is rejected rather than converted
    // by toBool().
    if (value.typeId() != QMetaType::Bool) {
        throwBadReply(what + QStringLiteral(" is not a boolean"));
    }
    return value.toBool();
}

std::optional<QString> PlatformClient::optionalStringReply(const QVariant& value,
                                                           const QString& what) {
    if (isNull(value)) {
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QString) {
        throwBadReply(what + QStringLiteral(" is not a text"));
    }
    return value.toString();
}

QString PlatformClient::stringReply(const QVariant& value, const QString& what) {
    // Built on the optional reader, so a reply of the wrong type reports "is not a text" while a
    // null reply reports "is missing".
    const std::optional<QString> text = optionalStringReply(value, what);
    if (!text) {
        throwBadReply(what + QStringLiteral(" is missing"));
    }
    return *text;
}

std::optional<QStringList> PlatformClient::optionalStringListReply(const QVariant& value,
                                                                   const QString& what) {
    if (isNull(value)) {
        return std::nullopt;
    }
    // Accepts a QStringList as it is, or a QVariantList whose elements are each QString. For
    // example, ["a", 1] throws on its second element, and an empty QVariantList gives an empty
    // list rather than nullopt.
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    if (value.typeId() != QMetaType::QVariantList) {
        throwBadReply(what + QStringLiteral(" is not a list"));
    }
    QStringList out;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QString) {
            throwBadReply(what + QStringLiteral(" holds a non-text element"));
        }
        out.append(element.toString());
    }
    return out;
}

QVariantMap PlatformClient::mapReply(const QVariant& value, const QString& what) {
    // There is no null check here, so a null or absent reply also fails as "is not a map".
    if (value.typeId() != QMetaType::QVariantMap) {
        throwBadReply(what + QStringLiteral(" is not a map"));
    }
    return value.toMap();
}

}  // namespace korvanta
