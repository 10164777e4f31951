/*
 * Keeps ! * ' ( ) unencoded besides Qt's default letters, digits and - . _ ~.
 */
#include "shared/navigation/uri_component.h"

#include <QUrl>

namespace korvanta {

QString encodeUriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

}  // namespace korvanta
