// Pattern reads for the tests of the gateway's bound on them: the application's station search as
// it sends it, and a costly read that keeps a place busy.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <utility>

#include "tests/backend/backend_client.h"
#include "tests/backend/backend_test.h"
#include "tests/backend/raw_clients.h"

namespace korvanta::testing {

// The station search's target: "лук" in any of four columns, ordered, twenty rows.
inline QByteArray stationSearchTarget() {
    const QByteArray pattern = QUrl::toPercentEncoding(QStringLiteral("*лук*"));
    return "/rest/v1/stations?select=*&or=(name.ilike." + pattern + ",brand.ilike." + pattern + ",city.ilike." + pattern +
           ",address.ilike." + pattern + ")&order=name.desc.nullslast,city.desc.nullslast&limit=20";
}

// The station search sent from `source` on a connection of its own: its status and how long it took.
inline std::pair<int, qint64> stationSearch(const BackendEnv& env, const QHostAddress& source) {
    QElapsedTimer t;
    t.start();
    RawConnection c(env, source);
    if (!c.connected()) return {0, t.elapsed()};
    c.write(RawConnection::requestBytes("GET", stationSearchTarget(), c.host(), env.anonKey, {}, {}));
    const int status = c.readReply(int(timeBound(60000))).status;
    return {status, t.elapsed()};
}

// Nested bounded repetitions over every row's JSON text: most of a second of the database's time
// (i varies the pattern a little).
inline QByteArray costlyPatternTarget(int i) {
    const QString pattern = QStringLiteral("((.{1,20}){1,20}){1,%1}x").arg(20 - i % 4);
    return "/rest/v1/stations?select=id&source_meta=imatch." + QUrl::toPercentEncoding(pattern) + "&limit=1000";
}

}  // namespace korvanta::testing
