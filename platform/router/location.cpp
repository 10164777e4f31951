/*
 * Turns location strings into a path and a decoded query map, and builds locations back from
 * key/value pairs. parseLocation cuts off the fragment and the query and decodes each query pair.
 * Path segments stay encoded until decodePathSegment is called on each one. Both decoders work on
 * UTF-8 bytes through percentDecode; the query decoder first turns '+' into a space, and
 * encodeQueryComponent undoes it.
 */
#include "platform/router/location.h"

#include <QByteArray>
#include <QUrl>

namespace korvanta::platform::router {

namespace {

// The value of one hex digit in either case, or -1 so the caller can reject a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes "%XX" escapes; a '%' not followed by two hex digits is kept as written (Qt's own
// decoder turns such input into garbage). Bytes that are not UTF-8 become U+FFFD.
QString percentDecode(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Needs two more bytes. For "a%4" at i=1, i+2 equals the size, so the '%' is copied
        // unchanged.
        if (bytes[i] == '%' && i + 2 < bytes.size() && hexValue(bytes[i + 1]) >= 0 &&
            hexValue(bytes[i + 2]) >= 0) {
            out.append(char(hexValue(bytes[i + 1]) * 16 + hexValue(bytes[i + 2])));
            i += 2;
        } else {
            out.append(bytes[i]);
        }
    }
    return QString::fromUtf8(out);
}

} // namespace

ParsedLocation parseLocation(const QString& location) {
    QStringView rest(location);
    // The fragment is cut before the search for '?', so the '?' in "/a#x?y" starts no query.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        rest = rest.left(hash);
    }
    ParsedLocation parsed;
    const qsizetype question = rest.indexOf(u'?');
    if (question < 0) {
        parsed.path = rest.toString();
        return parsed;
    }
    parsed.path = rest.left(question).toString();
    const QStringView query = rest.mid(question + 1);
    // Empty pairs, as in "a=1&&b=2", are skipped. A key with no '=' gets an empty value, and
    // insert keeps the last value of a repeated key.
    for (const QStringView pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        const QStringView key = eq < 0 ? pair : pair.left(eq);
        const QStringView value = eq < 0 ? QStringView() : pair.mid(eq + 1);
        parsed.queryParameters.insert(decodeQueryComponent(key), decodeQueryComponent(value));
    }
    return parsed;
}

QList<QStringView> pathSegments(QStringView path) {
    QList<QStringView> segments = path.split(u'/');
    // "/chat/42/" splits into "", "chat", "42", "". Dropping both ends leaves two segments, and
    // "/" leaves none.
    if (!segments.isEmpty() && segments.first().isEmpty()) {
        segments.removeFirst();
    }
    if (!segments.isEmpty() && segments.last().isEmpty()) {
        segments.removeLast();
    }
    return segments;
}

QString decodePathSegment(QStringView segment) {
    return percentDecode(segment.toUtf8());
}

QString decodeQueryComponent(QStringView component) {
    QByteArray bytes = component.toUtf8();
    bytes.replace('+', ' ');
    return percentDecode(bytes);
}

QString encodeQueryComponent(const QString& text) {
    QByteArray encoded = QUrl::toPercentEncoding(text);
    // toPercentEncoding writes a space as "%20". Swapping that for '+' matches
    // decodeQueryComponent, which reads '+' back as a space.
    encoded.replace("%20", "+");
    return QString::fromLatin1(encoded);
}

QString locationWithQuery(const QString& path, const QList<std::pair<QString, QString>>& query) {
    if (query.isEmpty()) {
        return path;
    }
    QString location = path;
    location += u'?';
    bool first = true;
    for (const auto& [key, value] : query) {
        if (!first) {
            location += u'&';
        }
        first = false;
        location += encodeQueryComponent(key);
        location += u'=';
        location += encodeQueryComponent(value);
    }
    return location;
}

} // namespace korvanta::platform::router
