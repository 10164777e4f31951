// The share-sheet client.
#include "core/channels/share_client.h"

namespace korvanta {

Task<ShareResult> ShareClient::share(QString text, QString subject) const {
    QVariantMap arguments{{QStringLiteral("text"), text}};
    // An empty subject is left out of the map rather than sent as an empty text.
    if (!subject.isEmpty()) {
        arguments.insert(QStringLiteral("subject"), subject);
    }
    const QVariantMap reply = mapReply(co_await call(QStringLiteral("share"), arguments), QStringLiteral("share"));
    ShareResult result;
    // A reply without a status reads as "unavailable", and one without "raw" reads as an empty
    // target, so a bare map still gives a full result.
    result.status = optionalStringReply(reply.value(QStringLiteral("status")), QStringLiteral("share status"))
                        .value_or(QStringLiteral("unavailable"));
    result.raw = optionalStringReply(reply.value(QStringLiteral("raw")), QStringLiteral("share raw")).value_or(QString());
    co_return result;
}

}  // namespace korvanta
