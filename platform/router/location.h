// Parsing and building router locations: a path with optional query ("/chat/42?name=A+B").
// Path segments are percent-decoded ("+" stays a plus); query components are decoded as a
// form would encode them ("+" is a space).
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

namespace korvanta::platform::router {

struct ParsedLocation {
    QString path;                           // as written, still percent-encoded
    QHash<QString, QString> queryParameters; // decoded; a repeated key keeps its last value
};

// Splits a location into its path and query (a fragment is dropped). Never fails: malformed
// escapes are kept as written.
ParsedLocation parseLocation(const QString& location);

// The segments of a path, without the empty ones from the leading and trailing slash.
QList<QStringView> pathSegments(QStringView path);

QString decodePathSegment(QStringView segment);
QString decodeQueryComponent(QStringView component);
// Percent-encodes everything but the unreserved characters, a space as "+".
QString encodeQueryComponent(const QString& text);

// path + "?" + key=value pairs in the given order, each side encoded as a query component;
// just the path when there are no pairs.
QString locationWithQuery(const QString& path, const QList<std::pair<QString, QString>>& query);

} // namespace korvanta::platform::router
