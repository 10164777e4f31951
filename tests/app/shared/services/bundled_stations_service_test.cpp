// The shipped-stations grid: cell keys, the query's order and limit against a plain scan, the
// inclusive edges, and the loads that must fail as a whole.
#include "shared/services/bundled_stations_service.h"

#include "platform/async/wait_for.h"
#include "platform/log/log_capture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

namespace korvanta {
namespace {

using platform::async::waitFor;

class BundledStationsTest : public ::testing::Test {
protected:
    // Writes the text into the fixture's temporary folder and returns its path. Truncate makes a
    // second write to the same name replace the whole file, which the failing-load test relies on
    // when it rewrites bad.json with a good list. A failed open only records a test failure, so
    // the path is still returned.
    QString write(const QByteArray& text, const QString& name = QStringLiteral("bundle.json")) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    // Wraps the rows in the object form the loader reads, with the rows under "data" beside a
    // "version" key, as compact JSON. EmptyListLoads shows that a list without the version key
    // loads as well.
    static QByteArray bundle(const QJsonArray& rows) {
        return QJsonDocument(QJsonObject{{"version", 3}, {"data", rows}}).toJson(QJsonDocument::Compact);
    }

    // Rows given one by one (a single braced QJsonArray would be copied, not wrapped).
    static QByteArray bundleOf(std::initializer_list<QJsonValue> rows) {
        return bundle(QJsonArray(rows));
    }

    // Builds a complete six-element row in the order id, latitude, longitude, name, brand,
    // country. The name is derived from the id, so every row is distinct.
    static QJsonArray row(const QString& id, double lat, double lng) {
        return QJsonArray{id, lat, lng, "АЗС " + id, "Brand", "RU"};
    }

    // Each test gets its own folder, removed with the fixture, so files written by one test never
    // reach another.
    QTemporaryDir dir_;
};

// Keeps the order of the list it is given, so comparing its result also compares the service's
// order.
QStringList ids(const QList<BundledStation>& stations) {
    QStringList out;
    for (const BundledStation& station : stations) out << station.id;
    return out;
}

// The order the grid must give, computed the slow way: every station in the box, sorted by
// its cell (south to north, then west to east) and by its place in the list.
QStringList scan(const QList<BundledStation>& all, double minLat, double minLng, double maxLat,
                 double maxLng, int limit) {
    // Each hit is (latitude cell, longitude cell, index). std::sort compares tuples element by
    // element, which gives south to north, then west to east, then list order, without a custom
    // comparator.
    std::vector<std::tuple<double, double, int>> hits;
    for (int i = 0; i < all.size(); ++i) {
        const BundledStation& s = all[i];
        if (s.latitude >= minLat && s.latitude <= maxLat && s.longitude >= minLng &&
            s.longitude <= maxLng) {
            // The cell is floor(coordinate / 0.08). For 55.75, 37.61 that is floor(696.875) = 696
            // and floor(470.125) = 470.
            hits.emplace_back(std::floor(s.latitude / 0.08), std::floor(s.longitude / 0.08), i);
        }
    }
    std::sort(hits.begin(), hits.end());
    QStringList out;
    for (const auto& hit : hits) {
        // The limit is applied after sorting. A limit of 0 answers nothing, and a limit larger
        // than the number of hits answers all of them.
        if (out.size() >= limit) break;
        out << all[std::get<2>(hit)].id;
    }
    return out;
}

TEST(BundledStationCellTest, Keys) {
    // Keys are "latCell:lngCell", each the floor of coordinate / 0.08. For example, 55.7558 / 0.08
    // = 696.95 gives 696 and 37.6173 / 0.08 = 470.22 gives 470. Floor rather than truncation sends
    // -0.01 to -1, and -33.87 / 0.08 = -423.375 gives -424.
    EXPECT_EQ(BundledStationsService::cellKey(55.7558, 37.6173), "696:470");
    EXPECT_EQ(BundledStationsService::cellKey(-0.01, -0.01), "-1:-1");
    EXPECT_EQ(BundledStationsService::cellKey(0.0, 0.0), "0:0");
    EXPECT_EQ(BundledStationsService::cellKey(-33.87, 151.21), "-424:1890");
    EXPECT_EQ(BundledStationsService::cellKey(90.0, -180.0), "1125:-2250");
}

TEST_F(BundledStationsTest, LoadsRowsWithNullsAndExtras) {
    // Row "a" has nulls for name, brand and country and two extra trailing elements. The load must
    // accept both, reading the nulls as empty texts and ignoring the extras.
    BundledStationsService service(write(bundle(QJsonArray{
        QJsonArray{"a", 55.75, 37.61, QJsonValue(), QJsonValue(), QJsonValue(), "extra", 7},
        QJsonArray{"b", -0.01, -0.01, "Name", "Brand", "KZ"},
    })));
    // A query before any load answers empty, and the next line shows that it does not mark the
    // service loaded either.
    EXPECT_TRUE(service.getInBounds(-90, -180, 90, 180, 10).isEmpty());  // before any load
    EXPECT_FALSE(service.isLoaded());
    waitFor(service.load());
    ASSERT_TRUE(service.isLoaded());
    ASSERT_EQ(service.stations().size(), 2);
    const BundledStation& a = service.stations()[0];
    EXPECT_EQ(a.id, "a");
    EXPECT_TRUE(a.name.isEmpty() && a.brand.isEmpty() && a.countryCode.isEmpty());
    const BundledStation& b = service.stations()[1];
    EXPECT_EQ(b.name, "Name");
    EXPECT_EQ(b.brand, "Brand");
    EXPECT_EQ(b.countryCode, "KZ");
    // The box -0.02..0 holds only b at -0.01, -0.01, so this also checks that the negative cell
    // -1:-1 is searched.
    EXPECT_EQ(ids(service.getInBounds(-0.02, -0.02, 0, 0, 10)), QStringList{"b"});
}

TEST_F(BundledStationsTest, EmptyListLoads) {
    BundledStationsService service(write(R"({"data":[]})"));
    waitFor(service.load());
    EXPECT_TRUE(service.isLoaded());
    EXPECT_TRUE(service.getInBounds(-90, -180, 90, 180, 3000).isEmpty());
}

// Each bad case puts its broken element after a good row. A loader that kept the rows read before
// the error would show one station, but the whole list must be dropped.
TEST_F(BundledStationsTest, BadAssetsFailAsAWhole) {
    const QJsonArray good = row("ok", 55.0, 37.0);
    struct Case {
        const char* what;
        QByteArray text;
    };
    const Case cases[] = {
        {"not JSON", "{\"data\": ["},
        {"not an object", "[[\"a\",1,2,null,null,null]]"},
        {"no data", R"({"rows":[]})"},
        {"data not an array", R"({"data":{"0":["a",1,2,null,null,null]}})"},
        {"a row that is not an array", bundleOf({good, "a,1,2"})},
        {"a row of five elements", bundleOf({good, QJsonArray{"a", 1, 2, "n", "b"}})},
        {"an id that is a number", bundleOf({good, QJsonArray{5, 1, 2, "n", "b", "RU"}})},
        {"a null id", bundleOf({good, QJsonArray{QJsonValue(), 1, 2, "n", "b", "RU"}})},
        {"a latitude that is text", bundleOf({good, QJsonArray{"a", "55.1", 2, "n", "b", "RU"}})},
        {"a null longitude", bundleOf({good, QJsonArray{"a", 55.1, QJsonValue(), "n", "b", "RU"}})},
        {"a brand that is a number", bundleOf({good, QJsonArray{"a", 55.1, 2, "n", 1, "RU"}})},
        {"a row off the globe with a brand that is a number",
         bundleOf({good, QJsonArray{"a", 91, 2, "n", 1, "RU"}})},
    };
    for (const Case& c : cases) {
        const QString path = write(c.text, QStringLiteral("bad.json"));
        BundledStationsService service(path);
        waitFor(service.load());
        EXPECT_FALSE(service.isLoaded()) << c.what;
        EXPECT_TRUE(service.stations().isEmpty()) << c.what;
        EXPECT_TRUE(service.getInBounds(-90, -180, 90, 180, 10).isEmpty()) << c.what;

        // The next load reads the asset again.
        write(bundleOf({good}), QStringLiteral("bad.json"));
        waitFor(service.load());
        EXPECT_TRUE(service.isLoaded()) << c.what;
        // Exactly one station shows that nothing from the failed attempt is kept beside the new
        // list.
        EXPECT_EQ(service.stations().size(), 1) << c.what;
    }

    // A file that does not exist fails the load just as a broken one does.
    BundledStationsService missing(dir_.filePath("absent.json"));
    waitFor(missing.load());
    EXPECT_FALSE(missing.isLoaded());
}

// A row beyond the globe's coordinates is one bad station, not a bad list: it is left out with
// one warning for the whole load, and every other station loads and is found.
TEST_F(BundledStationsTest, RowsOffTheGlobeAreSkippedWithOneWarning) {
    // Five rows lie outside latitude -90..90 or longitude -180..180: 90.5, -91, 181, -180.25 and
    // 1e300. The pole at 90, 180 and the point at -90, -180 sit exactly on the limits and must be
    // kept.
    BundledStationsService service(write(bundleOf({
        row("moscow", 55.75, 37.61),
        row("north-of-the-pole", 90.5, 37.0),
        row("south-of-the-pole", -91, 37.0),
        row("pole", 90, 180),
        row("east-of-the-dateline", 55.0, 181),
        row("west-of-the-dateline", 55.0, -180.25),
        row("huge", 1e300, 1e300),
        row("antimeridian", -90, -180),
        row("kazan", 55.79, 49.12),
    })));
    platform::log::LogCapture log;
    waitFor(service.load());
    ASSERT_TRUE(service.isLoaded());
    // stations() keeps the file's order, minus the skipped rows.
    EXPECT_EQ(ids(service.stations()), QStringList({"moscow", "pole", "antimeridian", "kazan"}));
    EXPECT_EQ(ids(service.getInBounds(55, 37, 56, 50, 10)), QStringList({"moscow", "kazan"}));
    // Query order follows cells, not the file. -90 / 0.08 gives latitude cell -1125, Moscow is in
    // 696, Kazan's 55.79 / 0.08 = 697.4 gives 697, and the pole is in 1125. Hence antimeridian,
    // moscow, kazan, pole.
    EXPECT_EQ(ids(service.getInBounds(-90, -180, 90, 180, 10)), QStringList({"antimeridian", "moscow", "kazan", "pole"}));

    QStringList warnings;
    for (const auto& message : log.messages()) {
        // Only warnings that mention stations_bundle are counted, so unrelated log output cannot
        // change the count.
        if (message.type == QtWarningMsg && message.text.contains("stations_bundle")) warnings << message.text;
    }
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.first().contains("skipped 5 row(s)")) << warnings.first().toStdString();
    // The warning names the first skipped row by its zero-based place, here north-of-the-pole at
    // index 1.
    EXPECT_TRUE(warnings.first().contains("row 1")) << warnings.first().toStdString();
}

TEST_F(BundledStationsTest, LoadedServiceNeverReloads) {
    const QString path = write(bundleOf({row("first", 1, 1)}));
    BundledStationsService service(path);
    waitFor(service.load());
    write(bundleOf({row("second", 1, 1), row("third", 2, 2)}));
    // The file now holds two other rows, but after a successful load this call must keep the old
    // list.
    waitFor(service.load());
    EXPECT_EQ(ids(service.stations()), QStringList{"first"});
}

TEST_F(BundledStationsTest, EdgesAreInclusive) {
    // 0.16 / 0.08 is exactly 2, so these stations sit on cell borders as well as on the box's.
    BundledStationsService service(write(bundleOf({
        row("south-west", 0.08, 0.16), row("north-east", 0.24, 0.4), row("north", 0.24, 0.3),
        row("outside-north", 0.2400001, 0.3), row("outside-west", 0.1, 0.1599999),
    })));
    waitFor(service.load());
    // South-west and north-east lie on the box's corners. Outside-north and outside-west miss the
    // box by 1e-7. North comes before north-east because both share latitude 0.24, and 0.3 lies
    // west of 0.4.
    EXPECT_EQ(ids(service.getInBounds(0.08, 0.16, 0.24, 0.4, 100)),
              QStringList({"south-west", "north", "north-east"}));
}

TEST_F(BundledStationsTest, LimitKeepsTheSouthernAndWesternCells) {
    // 5000 stations in a 10 x 10 block of cells, 50 per cell, written in a shuffled order.
    QList<QJsonArray> rows;
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            for (int k = 0; k < 50; ++k) {
                // Offsets within a cell run from 0.001 to 0.001 + 49 × 0.0015 = 0.0745, which is
                // below 0.08, so every station stays inside its cell r, c.
                const double lat = 50.0 + r * 0.08 + 0.001 + k * 0.0015;
                const double lng = 30.0 + c * 0.08 + 0.001 + k * 0.0015;
                rows.append(row(QStringLiteral("%1-%2-%3").arg(r).arg(c).arg(k), lat, lng));
            }
        }
    }
    // A fixed seed makes the shuffled file the same on every run. The shuffle makes list order
    // differ from cell order, so the sort is really tested.
    std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
    QJsonArray data;
    for (const QJsonArray& r : rows) data.append(r);
    BundledStationsService service(write(bundle(data)));
    waitFor(service.load());
    ASSERT_EQ(service.stations().size(), 5000);

    const QList<BundledStation> limited = service.getInBounds(49, 29, 52, 32, 3000);
    // 3000 of 5000 stations at 50 per cell is 60 cells, which are the first six rows of ten cells
    // (r = 0..5).
    ASSERT_EQ(limited.size(), 3000);
    EXPECT_EQ(ids(limited), scan(service.stations(), 49, 29, 52, 32, 3000));
    // The first six rows of cells are complete; the seventh and later are left out.
    EXPECT_TRUE(limited.last().id.startsWith("5-9-"));
    // A limit above the count answers every station in the box.
    EXPECT_EQ(service.getInBounds(49, 29, 52, 32, 10000).size(), 5000);
}

TEST_F(BundledStationsTest, GridAgreesWithAPlainScan) {
    // A fixed seed makes the stations and the query boxes the same on every run, so a failure can
    // be reproduced from its printed box.
    QRandomGenerator random(42);
    QJsonArray data;
    for (int i = 0; i < 4000; ++i) {
        // Dense around two points, some on exact cell borders, a few far away.
        double lat = 55.0 + random.bounded(2.0) - 1.0;
        double lng = 37.0 + random.bounded(3.0) - 1.5;
        // Every tenth latitude and every fifteenth longitude is snapped to a multiple of 0.08, so
        // many stations lie on cell borders. Every hundredth station is afterwards moved anywhere
        // on the globe.
        if (i % 10 == 0) lat = std::round(lat / 0.08) * 0.08;
        if (i % 15 == 0) lng = std::round(lng / 0.08) * 0.08;
        if (i % 100 == 0) {
            lat = random.bounded(180.0) - 90.0;
            lng = random.bounded(360.0) - 180.0;
        }
        data.append(row(QString::number(i), lat, lng));
    }
    BundledStationsService service(write(bundle(data)));
    waitFor(service.load());
    for (int q = 0; q < 300; ++q) {
        const double minLat = 53.8 + random.bounded(2.2);
        const double minLng = 35.3 + random.bounded(3.2);
        const double maxLat = minLat + random.bounded(1.2);
        const double maxLng = minLng + random.bounded(1.8);
        // Every third query uses a limit of 25, which is small enough to cut inside a cell and so
        // tests the order within a cell.
        const int limit = q % 3 == 0 ? 25 : 3000;
        const QStringList expected = scan(service.stations(), minLat, minLng, maxLat, maxLng, limit);
        ASSERT_EQ(ids(service.getInBounds(minLat, minLng, maxLat, maxLng, limit)), expected)
            << minLat << " " << minLng << " " << maxLat << " " << maxLng;
        // The pointer form answers the same stations, pointing into the loaded list.
        QStringList pointed;
        for (const BundledStation* station : service.findInBounds(minLat, minLng, maxLat, maxLng, limit)) {
            // Each pointer must lie inside the loaded list's storage. findInBounds therefore hands
            // out addresses of the stored stations.
            ASSERT_TRUE(station >= service.stations().constData() &&
                        station < service.stations().constData() + service.stations().size());
            pointed.append(station->id);
        }
        ASSERT_EQ(pointed, expected);
    }
    // Boxes beyond the globe are clamped, not walked cell by cell.
    EXPECT_EQ(ids(service.getInBounds(-1e12, -1e12, 1e12, 1e12, 100000)),
              scan(service.stations(), -90, -180, 90, 180, 100000));
    // A NaN bound, a south edge above the north edge and a zero limit each answer empty.
    EXPECT_TRUE(service.getInBounds(qQNaN(), 0, 1, 1, 10).isEmpty());
    EXPECT_TRUE(service.getInBounds(56, 37, 55, 38, 10).isEmpty());  // south above north
    EXPECT_TRUE(service.getInBounds(54, 36, 56, 38, 0).isEmpty());
}

TEST(BundledStationsSingletonTest, OneInstanceReadingTheShippedAsset) {
    // bundledStationsService() must hand out the same object on every call.
    BundledStationsService& service = bundledStationsService();
    EXPECT_EQ(&service, &bundledStationsService());
    // The identity check runs before this skip, so it still runs in builds without the asset.
    if (!QFile::exists(QString::fromLatin1(BundledStationsService::kAssetPath))) {
        GTEST_SKIP() << "no shipped station list in this build";
    }
    waitFor(service.load());
    ASSERT_TRUE(service.isLoaded());
    EXPECT_FALSE(service.stations().isEmpty());
    // Every shipped station must have an id.
    for (const BundledStation& station : service.stations()) {
        ASSERT_FALSE(station.id.isEmpty());
    }
}

}  // namespace
}  // namespace korvanta
