// PlatformException and the text form of its details.
#include "core/channels/platform_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>

#include <utility>

namespace korvanta {

namespace {

QString textForm(const QString& code, const QString& message, const QVariant& details) {
    // Only a null message shows as "null"; an empty non-null one shows empty. For example, code
    // "x" with a null message and no details reads "PlatformException(x, null, null)".
    const QString shownMessage = message.isNull() ? QStringLiteral("null") : message;
    return QStringLiteral("PlatformException(%1, %2, %3)")
        .arg(code, shownMessage, PlatformException::detailsText(details));
}

}  // namespace

PlatformException::PlatformException(QString code, QString message, QVariant details)
    : Exception(message, textForm(code, message, details)),
      code_(std::move(code)),
      details_(std::move(details)) {}

QString PlatformException::detailsText(const QVariant& details) {
    // An invalid QVariant and a valid null one both print "null".
    if (!details.isValid() || details.isNull()) {
        return QStringLiteral("null");
    }
    switch (details.typeId()) {
    case QMetaType::QString:
        return details.toString();
    case QMetaType::Bool:
        return details.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QByteArray:
        // Byte arrays print only their length; for example, three bytes read "<3 bytes>".
        return QStringLiteral("<%1 bytes>").arg(details.toByteArray().size());
    default:
        break;
    }
    // Lists and maps go through QJsonValue and print as compact JSON; for example, a list of 1 and
    // "a" gives [1,"a"]. Anything else, numbers included, falls back to QVariant::toString().
    const QJsonValue json = QJsonValue::fromVariant(details);
    if (json.isArray()) {
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    }
    if (json.isObject()) {
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    }
    return details.toString();
}

}  // namespace korvanta
