/*
 * Turns a TileSource's template into a tile address. expand substitutes the placeholders, and
 * urlFor keeps the result only as an http(s) address with a host. cacheKey joins the fields that
 * change what is downloaded.
 */
#include "platform/tilemap/tile_source.h"

#include <cstdlib>

namespace korvanta::platform::tilemap {

QString TileSource::expand(TileId tile) const {
    QString result;
    result.reserve(urlTemplate.size() + 16);
    const qsizetype n = urlTemplate.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = urlTemplate.at(i);
        // Only a brace, one character and a closing brace form a placeholder. An unknown name such
        // as {q}, or a lone brace, is copied as written.
        if (c == u'{' && i + 2 < n && urlTemplate.at(i + 2) == u'}') {
            const QChar name = urlTemplate.at(i + 1);
            bool known = true;
            if (name == u'x') {
                result += QString::number(tile.x);
            } else if (name == u'y') {
                result += QString::number(tile.y);
            } else if (name == u'z') {
                result += QString::number(tile.z);
            } else if (name == u's') {
                if (!subdomains.isEmpty()) {
                    // With x = 3, y = 5 and subdomains a–d, (3 + 5) mod 4 = 0 selects "a"; an
                    // empty list leaves {s} out.
                    const qint64 index = (qint64(std::abs(tile.x)) + qint64(std::abs(tile.y))) % subdomains.size();
                    result += subdomains.at(index);
                }
            } else if (name == u'r') {
                if (highDensity) {
                    result += highDensitySuffix;
                }
            } else {
                known = false;
            }
            if (known) {
                i += 2;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QUrl TileSource::urlFor(TileId tile) const {
    QUrl url(expand(tile), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        return {};
    }
    return url;
}

QString TileSource::cacheKey() const {
    // Attribution, zoom range and projection are not part of the key, and the suffix counts only
    // while highDensity is set.
    return urlTemplate + u'\n' + subdomains.join(u',') + u'\n' +
           (highDensity ? highDensitySuffix : QString());
}

}  // namespace korvanta::platform::tilemap
