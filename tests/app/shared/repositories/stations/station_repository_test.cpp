// The station repository against a recording backend: the bounds cache across memory and the
// box "cache" (keys, the 20-minute rule, promotion, clean-up), the country read's paging, the
// text search's filter with hostile texts, reports, the country warm-up and the board prices.
#include "fake_backend.h"

#include "platform/core/exception.h"
#include "platform/log/log_capture.h"
#include "shared/repositories/business_repository.h"
#include "shared/repositories/station_repository.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace korvanta {
namespace {

using platform::async::waitFor;
using namespace korvanta::testing;

// The repository's own maximum age, so the boundary tests follow it if it changes.
constexpr qint64 kTwentyMinutes = StationRepository::kBoundsCacheMaxAgeMicros;
// The default view for discover() and key().
const StationBounds kMoscow{55.2058, 37.0673, 56.3058, 38.1673};

// ---- key ---------------------------------------------------------------------------------

struct KeyCase {
    // One key case: the bounds, the limit, and the key they must produce.
    StationBounds bounds;
    int limit;
    const char* key;
};

TEST(StationBoundsKey, RoundsEachEdgeToHundredthsHalfAwayFromZero) {
    const KeyCase cases[] = {
        {{55.2058, 37.0673, 56.3058, 38.1673}, 3000, "map.bounds.cache.RU:ru:5521:3707:5631:3817:3000"},
        {{-10.0, -37.125, 10.0, 37.125}, 5000, "map.bounds.cache.RU:ru:-1000:-3713:1000:3713:5000"},
        {{-0.004, -0.006, 0.004, 0.006}, 1, "map.bounds.cache.RU:ru:0:-1:0:1:1"},
        {{55.2051, 37.0649, 56.3049, 38.1651}, 3000, "map.bounds.cache.RU:ru:5521:3706:5630:3817:3000"},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(StationRepository::boundsCacheKey(c.bounds, c.limit).toStdString(), c.key);
    }
    // Views that round alike at every edge share one entry; another limit never does.
    EXPECT_EQ(StationRepository::boundsCacheKey({55.2061, 37.0702, 56.3051, 38.1699}, 3000).toStdString(),
              StationRepository::boundsCacheKey(kMoscow, 3000).toStdString());
    EXPECT_NE(StationRepository::boundsCacheKey(kMoscow, 5000),
              StationRepository::boundsCacheKey(kMoscow, 3000));
    // Neither a NaN nor an infinite edge can be rounded into a key, so each throws.
    EXPECT_THROW(StationRepository::boundsCacheKey({std::nan(""), 0, 1, 1}, 10), FormatException);
    EXPECT_THROW(StationRepository::boundsCacheKey({0, 0, INFINITY, 1}, 10), FormatException);
}

// ---- fixture -----------------------------------------------------------------------------

class StationRepositoryTest : public ::testing::Test {
protected:
    // The handler reads bboxFails and bboxRows at each call, so a test changes the reply by
    // assigning them.
    void SetUp() override {
        backend.onRpc("bot_get_stations_in_bbox", [this](const RecordedRequest&) {
            return bboxFails ? backendError() : jsonReply(bboxRows);
        });
        // Signed out: the bounds read needs no session.
        backend.start();
        repository = std::make_unique<StationRepository>(backend.client.get());
        // The injected clock answers the member, so a test moves time by assigning clock.
        repository->setClock([this] { return clock; });
    }

    // Counts bounds fetches over the whole test; only takeRequests() resets it.
    int bboxCalls() const { return int(backend.rpcCalls("bot_get_stations_in_bbox").size()); }
    QList<FuelStation> discover(StationBounds bounds = kMoscow, int limit = 3000) {
        return waitFor(repository->discoverStationsInBounds(limit, bounds));
    }
    // Opening the box "cache" is what gives the repository its disk cache, as the no-box tests
    // below show. Tests open it before the first discover.
    std::shared_ptr<platform::boxes::Box> cacheBox() { return boxes.open("cache"); }
    QString key(StationBounds bounds = kMoscow, int limit = 3000) {
        return StationRepository::boundsCacheKey(bounds, limit);
    }

    // Declared first, so the temporary box store outlives the repository.
    TempBoxes boxes;
    FakeBackend backend;
    std::unique_ptr<StationRepository> repository;
    // 12:00 local time. The disk entry stores it without a zone, as "2025-06-01T12:00:00.000".
    DateTime clock = DateTime::local(2025, 6, 1, 12, 0, 0);
    // Two valid rows, so a non-empty fetch gets cached.
    QJsonArray bboxRows{stationRow("s1", 55.7, 37.6), stationRow("s2", 55.8, 37.7)};
    bool bboxFails = false;
};

TEST_F(StationRepositoryTest, FetchSendsRuAndStoresInMemoryAndOnDisk) {
    // Open before the fetch so the result is also written to disk.
    auto box = cacheBox();
    const QList<FuelStation> first = discover();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].id, "s1");

    const auto calls = backend.rpcCalls("bot_get_stations_in_bbox");
    ASSERT_EQ(calls.size(), 1);
    // The six parameters in their sent order; the country code goes between the bounds and the
    // limit.
    EXPECT_EQ(bodyKeys(calls[0]), (QStringList{"p_min_lat", "p_min_lng", "p_max_lat", "p_max_lng",
                                               "p_country_code", "p_limit"}));
    // The fetch sends "RU" as its country.
    EXPECT_EQ(bodyObject(calls[0]).value("p_country_code").toString(), "RU");
    EXPECT_EQ(bodyObject(calls[0]).value("p_limit").toInt(), 3000);
    EXPECT_DOUBLE_EQ(bodyObject(calls[0]).value("p_min_lng").toDouble(), 37.0673);

    // On disk: saved_at first, as a local time without zone, then the rows as the record writes them.
    const QString stored = box->get(key()).as<QString>().value_or(QString());
    // The entry is JSON text with saved_at written first and the rows after it.
    EXPECT_TRUE(stored.startsWith(R"({"saved_at":"2025-06-01T12:00:00.000","rows":[{"id":"s1","name":)"))
        << stored.toStdString();

    // The second read within the time costs nothing.
    EXPECT_EQ(discover(), first);
    EXPECT_EQ(bboxCalls(), 1);
}

// The age check is inclusive: an age of exactly the maximum is served, one microsecond more is
// not.
TEST_F(StationRepositoryTest, EntriesAreServedForExactlyTwentyMinutes) {
    auto box = cacheBox();
    discover();
    clock = clock.addMicroseconds(kTwentyMinutes);
    discover();
    EXPECT_EQ(bboxCalls(), 1) << "an entry exactly 20 minutes old is still served";

    // Now 20 minutes and 1 microsecond old: past the limit.
    clock = clock.addMicroseconds(1);
    bboxRows = QJsonArray{stationRow("s9", 55.7, 37.6)};
    // The memory entry is dropped, the disk entry (as old) is deleted, the stations are fetched.
    const QList<FuelStation> fresh = discover();
    EXPECT_EQ(bboxCalls(), 2);
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(fresh[0].id, "s9");
}

TEST_F(StationRepositoryTest, ExpiredDiskEntryIsDeletedBeforeTheFetch) {
    auto box = cacheBox();
    discover();
    // Empties memory only, so the next read goes to the disk entry.
    repository->clearMemoryCache();
    clock = clock.addMicroseconds(kTwentyMinutes + 1);
    // An empty answer is not cached, so the deletion below can only come from the expiry check,
    // not from an overwrite.
    bboxRows = QJsonArray();  // the fetch answers nothing, so nothing is written back
    EXPECT_TRUE(discover().isEmpty());
    // The expired disk entry was deleted even though the fetch brought nothing to replace it.
    EXPECT_FALSE(box->contains(key()));
    EXPECT_EQ(bboxCalls(), 2);
}

TEST_F(StationRepositoryTest, DiskHitIsPromotedToMemory) {
    auto box = cacheBox();
    discover();
    repository->clearMemoryCache();
    // A minute old, well within the 20 minutes.
    clock = clock.addSeconds(60);
    EXPECT_EQ(discover().size(), 2);
    EXPECT_EQ(bboxCalls(), 1) << "served from disk";
    EXPECT_EQ(repository->memoryCacheSize(), 1);
    // With the disk entry gone, only the memory entry promoted above can answer the next read.
    box->remove(key());
    EXPECT_EQ(discover().size(), 2);
    EXPECT_EQ(bboxCalls(), 1) << "served from memory, no disk read needed";
}

TEST_F(StationRepositoryTest, UnreadableDiskEntriesAreMissesAndGetOverwritten) {
    auto box = cacheBox();
    // Four ways an entry can be unreadable: a saved_at that is no date-time, text that is not
    // JSON, rows that are not an array, and a row the station reader refuses.
    const QStringList damaged = {
        R"({"saved_at":"yesterday","rows":[]})",
        R"(not json)",
        R"({"saved_at":"2025-06-01T11:59:00.000","rows":{}})",
        R"({"saved_at":"2025-06-01T11:59:00.000","rows":[{"id":"x"}]})",  // a row the reader refuses
    };
    for (const QString& text : damaged) {
        repository->clearMemoryCache();
        // Planted under the real key, so the repository reads it instead of fetching.
        box->put(key(), text);
        const int before = bboxCalls();
        EXPECT_EQ(discover().size(), 2) << text.toStdString();
        EXPECT_EQ(bboxCalls(), before + 1) << text.toStdString();
        // The damaged text is replaced by a fresh entry saved at the fixture's 12:00.
        EXPECT_TRUE(box->get(key()).as<QString>()->startsWith(R"({"saved_at":"2025-06-01T12)"));
    }
    // A "saved_at" that is no date-time is neither served nor deleted until overwritten.
    repository->clearMemoryCache();
    // With the fetch failing, the unreadable entry is not deleted, unlike an expired one; it goes
    // only when a successful fetch overwrites it.
    box->put(key(), R"({"saved_at":"yesterday","rows":[]})");
    bboxFails = true;
    EXPECT_THROW(discover(), PostgrestException);
    EXPECT_TRUE(box->contains(key()));
}

// An empty result is neither kept in memory nor written to disk, so every such read asks again.
TEST_F(StationRepositoryTest, EmptyFetchIsNotCachedAndFailuresReachTheCaller) {
    auto box = cacheBox();
    bboxRows = QJsonArray();
    EXPECT_TRUE(discover().isEmpty());
    EXPECT_TRUE(discover().isEmpty());
    EXPECT_EQ(bboxCalls(), 2);
    EXPECT_FALSE(box->contains(key()));

    // Created before the failing call so its log line is captured.
    platform::log::LogCapture log;
    bboxFails = true;
    EXPECT_THROW(discover(), PostgrestException);
    EXPECT_TRUE(log.contains("discoverStationsInBounds"));
}

// Without the box the rows live only in memory, still served at exactly 20 minutes.
TEST_F(StationRepositoryTest, WithoutTheCacheBoxRowsStayInMemory) {
    discover();  // the box "cache" was never opened
    EXPECT_EQ(repository->memoryCacheSize(), 1);
    clock = clock.addMicroseconds(kTwentyMinutes);
    discover();
    EXPECT_EQ(bboxCalls(), 1);
    // The box is opened only now; finding no key proves nothing was written while it was closed.
    EXPECT_FALSE(cacheBox()->contains(key()));
}

// Writing one view's entry also sweeps other expired bounds entries. Kazan, saved at 12:00, is 25
// minutes old at 12:25 and goes; Omsk, saved at 12:10, is 15 minutes old and stays.
TEST_F(StationRepositoryTest, WritingRemovesExpiredEntriesOfOtherViews) {
    auto box = cacheBox();
    const StationBounds kazan{55.5, 48.8, 56.1, 49.4};
    const StationBounds omsk{54.7, 73.1, 55.3, 73.7};
    discover(kazan);                        // saved at 12:00
    clock = clock.addSeconds(10 * 60);
    discover(omsk);                         // saved at 12:10
    // A key outside the bounds prefix, which the sweep leaves alone.
    box->put("map.country.warmup.RU", "2020-01-01T00:00:00.000");  // not a bounds entry
    // A key with the bounds prefix but a non-text value; the sweep keeps it too (checked below).
    box->put(QString::fromLatin1(StationRepository::kBoundsKeyPrefix) + "legacy", 42);
    clock = clock.addSeconds(15 * 60);      // 12:25: kazan expired, omsk still fresh
    discover(kMoscow);
    EXPECT_FALSE(box->contains(key(kazan)));
    EXPECT_TRUE(box->contains(key(omsk)));
    EXPECT_TRUE(box->contains(key(kMoscow)));
    EXPECT_TRUE(box->contains("map.country.warmup.RU"));
    EXPECT_TRUE(box->contains(QString::fromLatin1(StationRepository::kBoundsKeyPrefix) + "legacy"));
    // Memory drops expired entries of other views too.
    EXPECT_EQ(repository->memoryCacheSize(), 2);
}

// ---- country read ------------------------------------------------------------------------

struct CountryCase {
    // One paging case: rows on the server, the requested limit, pages expected, and stations
    // answered.
    int total;
    int limit;
    int requests;
    int answered;
};

// Pages of 1000 until a short page or the limit. 5000 rows with limit 3000: three full pages. 999:
// one short page. 1000: a full page, then an empty one, so two requests. 2500 with limit 1200: two
// pages, cut to 1200. 0: one empty page.
TEST_F(StationRepositoryTest, CountryReadPagesByThousandUntilTheLimit) {
    const CountryCase cases[] = {{5000, 3000, 3, 3000}, {999, 3000, 1, 999}, {1000, 3000, 2, 1000},
                                 {2500, 1200, 2, 1200}, {0, 3000, 1, 0}};
    for (const CountryCase& c : cases) {
        // Clears the recorded requests so each case counts only its own.
        backend.server.takeRequests();
        // Replaces the handler on every pass. It captures the current case by reference, which
        // lives through its pass.
        backend.onTable("stations", [&c](const RecordedRequest& request) {
            const int offset = queryValue(request, "offset").toInt();
            const int limit = queryValue(request, "limit").toInt();
            QJsonArray rows;
            // Serves the slice [offset, min(offset + limit, total)), like a real paged read.
            for (int i = offset; i < std::min(offset + limit, c.total); ++i) {
                rows.append(stationRow(QStringLiteral("c%1").arg(i), 50, 40));
            }
            return jsonReply(rows);
        });
        // " ru " is trimmed and upper-cased before it reaches the filter, which reads "eq.RU".
        const QList<FuelStation> stations = waitFor(repository->getStationsByCountry(" ru ", c.limit));
        EXPECT_EQ(stations.size(), c.answered) << c.total;
        const auto requests = backend.requestsTo("/rest/v1/stations");
        ASSERT_EQ(requests.size(), c.requests) << c.total;
        for (int i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(queryValue(requests[i], "country_code"), "eq.RU");
            EXPECT_EQ(queryValue(requests[i], "order"), "name.desc.nullslast");
            EXPECT_EQ(queryValue(requests[i], "offset"), QString::number(i * 1000));
            EXPECT_EQ(queryValue(requests[i], "limit"), "1000");
        }
        if (c.answered > 0) {
            // The last station is c<answered-1>: pages are joined in order and the cut keeps the
            // first rows.
            EXPECT_EQ(stations.last().id, QStringLiteral("c%1").arg(c.answered - 1));
        }
    }
}

// The second page fails, so the first page's 1000 rows are not answered on their own.
TEST_F(StationRepositoryTest, CountryReadFailureOnALaterPageReturnsNothingPartial) {
    int pages = 0;
    backend.onTable("stations", [&pages](const RecordedRequest&) {
        if (++pages == 2) return backendError();
        QJsonArray rows;
        for (int i = 0; i < 1000; ++i) rows.append(stationRow(QStringLiteral("c%1").arg(i), 50, 40));
        return jsonReply(rows);
    });
    EXPECT_THROW(waitFor(repository->getStationsByCountry("RU", 3000)), PostgrestException);
}

// ---- search ------------------------------------------------------------------------------

// Splits an or-group "(a,b,...)" at its top-level commas, honouring quotes and escapes, and
// answers each condition's column, operator and unquoted value.
struct ParsedCondition {
    QString column, op, value;
};
// Splits at commas outside quotes, then splits each part at its first two dots into column,
// operator and value, with the value's quotes and backslashes removed. For example,
// `(name.ilike."%a,b%",brand.ilike.x)` gives name/ilike/%a,b% and brand/ilike/x.
QList<ParsedCondition> parseOrGroup(const QString& group) {
    QList<ParsedCondition> result;
    if (!group.startsWith('(') || !group.endsWith(')')) return result;
    const QString inner = group.mid(1, group.size() - 2);
    QStringList parts;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        // Inside quotes, an escape and its character are kept together, so an escaped quote does
        // not toggle the quoted state.
        if (quoted && c == '\\' && i + 1 < inner.size()) {
            current += c;
            current += inner[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            parts.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    parts.append(current);
    for (const QString& part : parts) {
        // Only the first two dots split, so dots in the value stay in it.
        const qsizetype first = part.indexOf('.');
        const qsizetype second = part.indexOf('.', first + 1);
        QString value = part.mid(second + 1);
        if (value.startsWith('"') && value.endsWith('"')) {
            const QString body = value.mid(1, value.size() - 2);
            value.clear();
            for (qsizetype i = 0; i < body.size(); ++i) {
                // Drops each backslash and keeps the character after it.
                if (body[i] == '\\' && i + 1 < body.size()) ++i;
                value += body[i];
            }
        }
        result.append({part.left(first), part.mid(first + 1, second - first - 1), value});
    }
    return result;
}

TEST_F(StationRepositoryTest, SearchTextCannotChangeTheFilter) {
    backend.onTable("stations", [](const RecordedRequest&) {
        return jsonReply(QJsonArray{stationRow("s1", 55, 37, "Лукойл")});
    });
    struct SearchCase {
        QString query;
        QString pattern;  // what stands between the two '%'
    };
    // "%" and "*" are removed and a comma becomes a space, so "50%, off" gives "50  off" with two
    // spaces. "_" and "\" are escaped with a backslash for the LIKE pattern. "x\"),id.eq.1" keeps
    // its quote and bracket, and its comma becomes a space.
    const SearchCase cases[] = {
        {"  Лукойл  ", "Лукойл"},
        {"50%, off", "50  off"},
        {"a_b", "a\\_b"},
        {"a*b", "ab"},
        {"back\\slash", "back\\\\slash"},
        {"x\"),id.eq.1", "x\") id.eq.1"},
        {"name.eq.x)or(id.gt.0", "name.eq.x)or(id.gt.0"},
        {"'; drop table stations; --", "'; drop table stations; --"},
        {"&limit=1000#", "&limit=1000#"},
    };
    for (const SearchCase& c : cases) {
        backend.server.takeRequests();
        EXPECT_EQ(waitFor(repository->searchStations(c.query)).size(), 1);
        const auto requests = backend.requestsTo("/rest/v1/stations");
        ASSERT_EQ(requests.size(), 1);
        // queryValue decodes the "or" item, so the group is parsed as the backend would read it.
        const auto conditions = parseOrGroup(queryValue(requests[0], "or"));
        // Exactly four conditions: no text got out of its quoted value to add or end a condition.
        ASSERT_EQ(conditions.size(), 4) << c.query.toStdString() << " -> " << queryValue(requests[0], "or").toStdString();
        const QStringList columns = {"name", "brand", "city", "address"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(conditions[i].column, columns[i]);
            EXPECT_EQ(conditions[i].op, "ilike");
            EXPECT_EQ(conditions[i].value, "%" + c.pattern + "%") << c.query.toStdString();
        }
        // Both orders are descending with nulls last.
        EXPECT_EQ(queryValue(requests[0], "order"), "name.desc.nullslast,city.desc.nullslast");
        EXPECT_EQ(queryValue(requests[0], "limit"), "20");
        // The search asks for no offset.
        EXPECT_EQ(queryValue(requests[0], "offset"), "");
        // Nothing but select, or, order and limit reached the query string.
        EXPECT_EQ(testing::queryItems(requests[0]).size(), 4) << c.query.toStdString();
    }
    // Blank, or nothing but characters that cannot be searched for: nothing is asked, nothing
    // answered (a bare wildcard would match every station).
    backend.server.takeRequests();
    // Each of these is empty once the characters that cannot be searched for are removed and the
    // rest is trimmed.
    for (const char* blank : {"   ", "%", "*", " %*% ", ",", "%, *"}) {
        EXPECT_TRUE(waitFor(repository->searchStations(QString::fromUtf8(blank))).isEmpty()) << blank;
    }
    // No request was made at all for any of them.
    EXPECT_TRUE(backend.server.requests().isEmpty());
}

// ---- reports, nearby, country pack -------------------------------------------------------

TEST_F(StationRepositoryTest, ReportWithoutUserSendsNothing) {
    // The fixture's client is signed out.
    try {
        waitFor(repository->reportStation("s1", "wrong_location", std::nullopt));
        FAIL() << "no failure";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), "No authenticated user");
    }
    EXPECT_TRUE(backend.rpcCalls("bot_report_station").isEmpty());
}

// Runs on its own backend because it needs a signed-in user, which the fixture does not start
// with.
TEST(StationRepositoryReport, SendsTheReporterAndFailsOnAnErrorReply) {
    FakeBackend backend;
    // A null reply counts as success.
    QJsonValue reply = QJsonValue::Null;
    backend.onRpc("bot_report_station", [&reply](const RecordedRequest&) { return jsonReply(reply); });
    backend.start("user-7");
    StationRepository repository(backend.client.get());

    platform::log::LogCapture log;
    waitFor(repository.reportStation("s1", "closed", std::nullopt));
    const auto calls = backend.rpcCalls("bot_report_station");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(bodyKeys(calls[0]), (QStringList{"p_reporter_id", "p_station_id", "p_reason", "p_details"}));
    EXPECT_EQ(bodyObject(calls[0]).value("p_reporter_id").toString(), "user-7");
    EXPECT_TRUE(bodyObject(calls[0]).value("p_details").isNull());
    EXPECT_TRUE(log.contains("Station reported: s1"));

    // An object whose "error" is null also counts as success.
    reply = QJsonObject{{"ok", true}, {"error", QJsonValue::Null}};
    waitFor(repository.reportStation("s1", "closed", QStringLiteral("no fuel for days")));
    EXPECT_EQ(bodyObject(backend.rpcCalls("bot_report_station").last()).value("p_details").toString(),
              "no fuel for days");

    // A string "error" becomes the failure's text.
    reply = QJsonObject{{"error", "already_reported"}};
    try {
        waitFor(repository.reportStation("s1", "closed", std::nullopt));
        FAIL() << "no failure";
    } catch (const Exception& error) {
        EXPECT_EQ(error.toString(), "Exception: already_reported");
    }
}

// Each reply is captured by reference so the later assignments reshape it.
TEST_F(StationRepositoryTest, NearbyAndCountryPackCheckTheirReplyShapes) {
    QJsonValue nearby = QJsonArray{QJsonObject{{"id", "s1"}, {"name", "A"}, {"city", "Тверь"}}};
    backend.onRpc("get_nearby_stations", [&nearby](const RecordedRequest&) { return jsonReply(nearby); });
    QJsonValue pack = QJsonObject{{"loaded", 12}};
    backend.onRpc("bot_load_country_pack", [&pack](const RecordedRequest&) { return jsonReply(pack); });

    // Sent as user_lat, user_lng, radius_km and limit_count, with the radius fixed at 4 km and one
    // row asked for (checked below).
    const auto rows = waitFor(repository->getNearbyStations(56.85, 35.9));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("city").toString(), "Тверь");
    const auto call = backend.rpcCalls("get_nearby_stations").first();
    EXPECT_EQ(bodyKeys(call), (QStringList{"user_lat", "user_lng", "radius_km", "limit_count"}));
    EXPECT_EQ(bodyObject(call).value("radius_km").toDouble(), 4.0);
    EXPECT_EQ(bodyObject(call).value("limit_count").toInt(), 1);

    EXPECT_EQ(waitFor(repository->loadCountryPack("RU")).value("loaded").toInt(), 12);
    const auto packCall = backend.rpcCalls("bot_load_country_pack").first();
    // Only the code is given, so the flag parameter goes as null.
    EXPECT_EQ(bodyKeys(packCall), (QStringList{"p_country_code", "p_country_name_en", "p_country_flag"}));
    EXPECT_TRUE(bodyObject(packCall).value("p_country_flag").isNull());

    // An object, an array of numbers, and an array as the pack reply are each refused with
    // FormatException.
    nearby = QJsonObject{{"id", "s1"}};
    EXPECT_THROW(waitFor(repository->getNearbyStations(1, 2)), FormatException);
    nearby = QJsonArray{1, 2};
    EXPECT_THROW(waitFor(repository->getNearbyStations(1, 2)), FormatException);
    pack = QJsonArray{};
    EXPECT_THROW(waitFor(repository->loadCountryPack("RU")), FormatException);
}

// A null client makes every backend read fail, yet a disk entry still answers the bounds read.
TEST(StationRepositoryOffline, WithoutABackendRequestsFailAndTheCacheStillAnswers) {
    TempBoxes boxes;
    StationRepository repository(nullptr);
    try {
        waitFor(repository.getStationsInBounds(std::nullopt, 10, kMoscow));
        FAIL() << "no failure";
    } catch (const Exception& error) {
        // The failure's message for a repository without a client.
        EXPECT_EQ(error.message(), "Supabase is not initialized");
    }
    auto box = boxes.open("cache");
    // Saved at the real current time, because this repository has no injected clock and checks age
    // against real time.
    box->put(StationRepository::boundsCacheKey(kMoscow, 10),
             QString(R"({"saved_at":"%1","rows":[{"id":"s1","name":"A","latitude":55.5,"longitude":37.5,"created_at":"2025-01-01T00:00:00Z"}]})")
                 .arg(DateTime::now().toIso8601()));
    EXPECT_EQ(waitFor(repository.discoverStationsInBounds(10, kMoscow)).size(), 1);
}

// ---- warm-up -----------------------------------------------------------------------------

TEST_F(StationRepositoryTest, WarmupRunsOncePerFourHoursAndOnlyWithTheCacheBoxOpen) {
    // Without the box "cache", the warm-up does nothing at all.
    waitFor(repository->warmupCountryPack(" ru ", 55.0, 37.0));
    EXPECT_EQ(bboxCalls(), 0) << "the box \"cache\" is not open";

    auto box = cacheBox();
    // Fetches about 100 km around the point: 100/111 degrees of latitude each way, and
    // 100/(111·cos 55°) ≈ 1.57 degrees of longitude each way. It uses limit 5000 and records the
    // time under "map.country.warmup.RU".
    waitFor(repository->warmupCountryPack(" ru ", 55.0, 37.0));
    ASSERT_EQ(bboxCalls(), 1);
    const QJsonObject params = bodyObject(backend.rpcCalls("bot_get_stations_in_bbox").first());
    const double k = std::cos(55.0 * std::numbers::pi / 180.0);
    EXPECT_NEAR(params.value("p_min_lat").toDouble(), 55.0 - 100.0 / 111.0, 1e-12);
    EXPECT_NEAR(params.value("p_max_lng").toDouble(), 37.0 + 100.0 / (111.0 * k), 1e-12);
    EXPECT_EQ(params.value("p_limit").toInt(), 5000);
    EXPECT_EQ(params.value("p_country_code").toString(), "RU");
    EXPECT_EQ(box->get("map.country.warmup.RU").as<QString>(), "2025-06-01T12:00:00.000");

    repository->clearMemoryCache();
    // One microsecond short of the interval: skipped. Clearing memory first rules out a memory hit
    // as the reason no fetch happens.
    clock = clock.addMicroseconds(StationRepository::kWarmupIntervalMicros - 1);
    waitFor(repository->warmupCountryPack("RU", 55.0, 37.0));
    EXPECT_EQ(bboxCalls(), 1) << "warmed up less than four hours ago";

    repository->clearMemoryCache();
    // At exactly the interval it runs again; the earlier bounds entry on disk is far past 20
    // minutes by then.
    clock = clock.addMicroseconds(1);  // four hours on: the marker and the cached bounds are old
    waitFor(repository->warmupCountryPack("RU", 55.0, 37.0));
    EXPECT_EQ(bboxCalls(), 2);

    // A blank code starts no warm-up.
    waitFor(repository->warmupCountryPack("  ", 55.0, 37.0));
    EXPECT_EQ(bboxCalls(), 2);
}

TEST_F(StationRepositoryTest, WarmupLongitudeSpanUsesTheClampedCosine) {
    auto box = cacheBox();
    struct WarmCase {
        const char* code;
        double latitude;
        double k;
    };
    const WarmCase cases[] = {{"AA", 0.5, 1.0}, {"BB", -60.0, 0.5}, {"CC", 80.0, 0.25}};
    for (const WarmCase& c : cases) {
        repository->clearMemoryCache();
        backend.server.takeRequests();
        waitFor(repository->warmupCountryPack(c.code, c.latitude, 10.0));
        ASSERT_EQ(bboxCalls(), 1) << c.code;
        const QJsonObject params = bodyObject(backend.rpcCalls("bot_get_stations_in_bbox").first());
        EXPECT_NEAR(params.value("p_min_lng").toDouble(), 10.0 - 100.0 / (111.0 * c.k), 1e-9) << c.code;
        // Removes the disk entry just written, rebuilding its key from the sent bounds and limit
        // 5000. Together with clearMemoryCache, each case starts with no cached bounds.
        box->remove(StationRepository::boundsCacheKey(
            {params.value("p_min_lat").toDouble(), params.value("p_min_lng").toDouble(),
             params.value("p_max_lat").toDouble(), params.value("p_max_lng").toDouble()},
            5000));
    }
}

// ---- board prices ------------------------------------------------------------------------

// A failed read throws (the map reads again later); only a run without a backend has none.
TEST(BusinessRepositoryTest, BoardPricesAreRowsOrAFailureToRetry) {
    // Runs on its own signed-out backend; the station repository is not involved.
    FakeBackend backend;
    CannedResponse answer = jsonReply(QJsonArray{
        QJsonObject{{"station_id", "s1"}, {"fuel_type", "petrol_95"}, {"price", 61.4}, {"brand", "X"}}});
    // Captured by reference so the loop below can swap in failing replies.
    backend.onRpc("rpc_public_board_prices", [&answer](const RecordedRequest&) { return answer; });
    backend.start();
    BusinessRepository repository(backend.client.get());

    const auto rows = waitFor(repository.getPublicBoardPrices());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0].value("price").toDouble(), 61.4);
    // The read always asks for 24 rows.
    EXPECT_EQ(bodyObject(backend.rpcCalls("rpc_public_board_prices").first()).value("p_limit").toInt(), 24);

    platform::log::LogCapture log;
    // Four kinds of failure: an error reply, an object, an array of non-objects, and a dropped
    // connection. Each must throw so the caller can try again.
    for (const CannedResponse& bad : {backendError(), jsonReply(QJsonObject{{"a", 1}}),
                                      jsonReply(QJsonArray{1}), CannedResponse::drop()}) {
        answer = bad;
        EXPECT_ANY_THROW(waitFor(repository.getPublicBoardPrices()));
    }
    EXPECT_TRUE(log.contains("getPublicBoardPrices failed"));
    // A null client gives an empty list rather than a failure.
    EXPECT_TRUE(waitFor(BusinessRepository(nullptr).getPublicBoardPrices()).isEmpty());
}

}  // namespace
}  // namespace korvanta
