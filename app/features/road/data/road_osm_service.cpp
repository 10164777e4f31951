/*
 * Finds parts stores and roadside places near a point through the Overpass API. A fetch builds an
 * Overpass QL query from OpenStreetMap key=value pairs, and runOverpassQuery posts it under three
 * client deadlines plus a transfer timeout. It then checks the HTTP status and parses the JSON
 * reply. placesIn turns each usable element into a record through readElement, placeFrom and a
 * per-kind fill. Any exception along the way is logged and the fetch answers an empty list, so a
 * failure and a place with nothing nearby look alike to callers.
 */
#include "features/road/data/road_osm_service.h"

#include "features/road/domain/road_query.h"
#include "platform/async/network_reply.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace korvanta {

namespace {

// The OpenStreetMap tags of each roadside place kind, in the order they are asked for.
struct KindTags {
    QStringView kind;
    std::array<QStringView, 3> pairs;  // unused slots are empty
};

// nearbyQuery walks the requested kinds in the caller's order and appends each matching entry's
// pairs in this order. A kind missing from the table adds nothing.
constexpr std::array<KindTags, 6> kKindTags = {{
    {u"parking", {u"amenity=parking", {}, {}}},
    {u"cafe", {u"amenity=cafe", u"amenity=fast_food", u"amenity=restaurant"}},
    {u"camping", {u"tourism=camp_site", u"tourism=caravan_site", {}}},
    {u"repair", {u"shop=car_repair", u"craft=car_repair", {}}},
    {u"tire", {u"shop=tyres", u"shop=tires", {}}},
    {u"car_wash", {u"amenity=car_wash", {}, {}}},
}};

// The parts store look-up also asks for tyre shops and repair shops.
constexpr std::array<QStringView, 3> kPartsStorePairs = {u"shop=car_parts", u"shop=tyres",
                                                         u"shop=car_repair"};
// A tow look-up asks for all repair places, and fetchNearby's tow filter then keeps only those
// that look like tow services.
constexpr std::array<QStringView, 2> kTowPairs = {u"shop=car_repair", u"craft=car_repair"};

// A time-out of the whole request; its text reads like any other time-out in the logs.
class TimeoutError : public Exception {
public:
    explicit TimeoutError(const QString& message)
        : Exception(message, QStringLiteral("TimeoutException: ") + message) {}
};

// The shortest text that reads back as the same double, in fixed notation (Overpass reads no
// exponents) and always with a decimal point: 55.7558 stays 55.7558, 55 becomes 55.0.
QString coordinateText(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString buildQuery(const QList<QStringView>& pairs, double latitude, double longitude,
                   double radiusKm) {
    // Non-finite input throws before any text is built, and the fetch's catch turns this into an
    // empty list.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(radiusKm)) {
        throw FormatException(QStringLiteral("Overpass query: position and radius must be numbers"));
    }
    // The radius is turned into metres, clamped to 500..50000, then rounded: 0.2 km gives 500,
    // 12.3456 km gives 12346, and 80 km gives 50000.
    const auto radius =
        static_cast<qint64>(std::round(std::clamp(radiusKm * 1000.0, 500.0, 50000.0)));
    // This suffix is shared by every statement. With radius 5000 at 55.7558, 37.6173 it reads
    // "](around:5000,55.7558,37.6173);".
    const QString around = QStringLiteral("](around:%1,%2,%3);")
                               .arg(QString::number(radius), coordinateText(latitude),
                                    coordinateText(longitude));
    QString statements;
    for (const QStringView pair : pairs) {
        const QList<QStringView> parts = pair.split(u'=');
        // A pair without exactly one '=' is skipped. "amenity=parking" becomes
        // nwr["amenity"="parking"] followed by the around suffix, asking for nodes, ways and
        // relations.
        if (parts.size() != 2) {
            continue;
        }
        statements += QStringLiteral("nwr[\"") + parts[0].toString() + QStringLiteral("\"=\"") +
                      parts[1].toString() +
                      QLatin1Char('"') + around;
    }
    // An empty result means there is nothing to ask for; fetchNearby sends no request in that
    // case.
    if (statements.isEmpty()) {
        return QString();
    }
    // The server is asked for JSON with its own 15 second limit, over the union of all statements.
    // "out center" gives ways and relations a centre point, which readElement falls back to.
    return QStringLiteral("[out:json][timeout:15];(\n") + statements + QStringLiteral(");out center;");
}

// Guards one request with its deadlines. Lives beside the reply awaiter in the look-up's frame
// and is destroyed before it, so no timer outlives the request or fires into a gone frame.
class RequestDeadlines {
public:
    enum class Expired { none, connect, send, total };

    // The total deadline is armed first. Each timer is also the context object of the connections
    // that stop it, so those connections end when the timers are destroyed with this object.
    RequestDeadlines(QNetworkReply* reply, const RoadOsmService::Timeouts& timeouts)
        : reply_(reply) {
        arm(total_, timeouts.total, Expired::total);
        arm(connect_, timeouts.connect, Expired::connect);
        arm(send_, timeouts.send, Expired::send);
        // Without a reply the timers still run, but expire finds no reply and does nothing.
        if (!reply) {
            return;
        }
        // The first uploaded bytes show that the connection stands, so only the connect deadline
        // stops here. The send deadline keeps running until the request is fully out.
        QObject::connect(reply, &QNetworkReply::uploadProgress, &connect_,
                         [this](qint64 sent, qint64) {
                             if (sent > 0) connect_.stop();
                         });
        // Any sign that the request left (sent, headers, body data or the end of the reply) stops
        // both the connect and send deadlines.
        QObject::connect(reply, &QNetworkReply::requestSent, &send_, [this] { sent(); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &send_, [this] { sent(); });
        QObject::connect(reply, &QNetworkReply::readyRead, &send_, [this] { sent(); });
        QObject::connect(reply, &QNetworkReply::finished, &total_, [this] {
            total_.stop();
            sent();
        });
    }
    RequestDeadlines(const RequestDeadlines&) = delete;
    RequestDeadlines& operator=(const RequestDeadlines&) = delete;

    Expired expired() const noexcept { return expired_; }

private:
    void arm(QTimer& timer, std::chrono::milliseconds after, Expired which) {
        timer.setSingleShot(true);
        // The timer itself is the connection's context, so a timeout cannot reach this object
        // after its members are gone.
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, which] { expire(which); });
        timer.start(after);
    }

    void sent() {
        connect_.stop();
        send_.stop();
    }

    void expire(Expired which) {
        // Only the first expiry counts. A reply that has already finished or been deleted is left
        // alone, so a late timer cannot turn a completed request into a time-out.
        if (expired_ != Expired::none || !reply_ || reply_->isFinished()) {
            return;
        }
        expired_ = which;
        reply_->abort();  // the awaiter resumes with the cancelled reply
    }

    // QPointer becomes null if the reply is deleted, which expire checks before aborting.
    QPointer<QNetworkReply> reply_;
    Expired expired_ = Expired::none;
    QTimer total_;
    QTimer connect_;
    QTimer send_;
};

// A tag read as text: absent or null is none; any other kind makes the reply malformed.
std::optional<QString> tagText(const QJsonObject& tags, const QString& key) {
    const QJsonValue value = tags.value(key);
    // A tag of another JSON kind throws. The exception leaves placesIn and reaches the fetch's
    // catch, so the whole look-up answers an empty list.
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        throw FormatException(QStringLiteral("Overpass element: tag `%1` is not text").arg(key));
    }
    return value.toString();
}

// Keys are tried in order and the first present text wins. A non-text earlier key throws rather
// than falling through to the next.
std::optional<QString> firstTagText(const QJsonObject& tags, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (auto text = tagText(tags, QString::fromLatin1(key))) {
            return text;
        }
    }
    return std::nullopt;
}

// A comparison, not a read: a value of another kind simply does not match.
bool tagIs(const QJsonObject& tags, const char* key, const char* value) {
    const QJsonValue tag = tags.value(QLatin1String(key));
    return tag.isString() && tag.toString() == QLatin1String(value);
}

std::optional<double> coordinate(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        throw FormatException(QStringLiteral("Overpass element: `%1` is not a number").arg(key));
    }
    return value.toDouble();
}

// "Main Street" with "5" gives "Main Street, 5"; a street alone stays as it is. Without a street,
// addr:full is used, and a house number alone is ignored.
std::optional<QString> formatAddress(const QJsonObject& tags) {
    const auto street = tagText(tags, QStringLiteral("addr:street"));
    const auto house = tagText(tags, QStringLiteral("addr:housenumber"));
    if (street && house) {
        return *street + QStringLiteral(", ") + *house;
    }
    if (street) {
        return street;
    }
    return tagText(tags, QStringLiteral("addr:full"));
}

bool containsAny(const QString& text, std::initializer_list<QStringView> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&text](QStringView needle) { return text.contains(needle); });
}

// The name is lower-cased first, and the needles are tried in order, so a name matching two chains
// gets the earlier code. A name matching none gives "local".
QString detectPartsChain(const QString& name) {
    const QString lower = name.toLower();
    if (containsAny(lower, {u"exist"})) return QStringLiteral("exist");
    if (containsAny(lower, {u"autodoc", u"автодок"})) return QStringLiteral("autodoc");
    if (containsAny(lower, {u"emex", u"емекс"})) return QStringLiteral("emex");
    if (containsAny(lower, {u"auto49", u"авто49"})) return QStringLiteral("auto49");
    return QStringLiteral("local");
}

// Anything not matched here, including shops with shop=car_repair or craft=car_repair, falls
// through to "repair".
QString mapOsmType(const QJsonObject& tags) {
    if (tagIs(tags, "amenity", "parking")) return QStringLiteral("parking");
    if (tagIs(tags, "amenity", "car_wash")) return QStringLiteral("car_wash");
    if (tagIs(tags, "amenity", "cafe") || tagIs(tags, "amenity", "fast_food") ||
        tagIs(tags, "amenity", "restaurant")) {
        return QStringLiteral("cafe");
    }
    if (tagIs(tags, "tourism", "camp_site") || tagIs(tags, "tourism", "caravan_site")) {
        return QStringLiteral("camping");
    }
    if (tagIs(tags, "shop", "tyres") || tagIs(tags, "shop", "tires")) return QStringLiteral("tire");
    return QStringLiteral("repair");
}

// A lower-cased name containing one of the needles counts, for example "Evacuator 24" through
// "evac". So does a place tagged service:vehicle:recovery=yes.
bool looksLikeTow(const QString& name, const QJsonObject& tags) {
    if (containsAny(name.toLower(), {u"эвак", u"evac", u"tow"})) {
        return true;
    }
    return tagIs(tags, "service:vehicle:recovery", "yes");
}

// The part every record takes from an element; none when the element is to be skipped.
struct ElementBase {
    QString id;
    QString name;
    double latitude = 0.0;
    double longitude = 0.0;
    QJsonObject tags;
};

// An element is skipped when it is not an object, has no tags object, has no position, or has a
// blank name. A coordinate that is not a finite number, or a name that is not text, throws
// instead.
std::optional<ElementBase> readElement(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject element = value.toObject();
    const QJsonValue tags = element.value(QStringLiteral("tags"));
    if (!tags.isObject()) {
        return std::nullopt;
    }
    std::optional<double> latitude = coordinate(element, QStringLiteral("lat"));
    std::optional<double> longitude = coordinate(element, QStringLiteral("lon"));
    const QJsonValue center = element.value(QStringLiteral("center"));
    if (center.isObject()) {
        // Nodes carry lat and lon themselves. Ways and relations get them from the centre that
        // "out center" adds, and each coordinate falls back on its own.
        if (!latitude) latitude = coordinate(center.toObject(), QStringLiteral("lat"));
        if (!longitude) longitude = coordinate(center.toObject(), QStringLiteral("lon"));
    }
    if (!latitude || !longitude) {
        return std::nullopt;
    }
    const QJsonObject tagObject = tags.toObject();
    const QString name = tagText(tagObject, QStringLiteral("name")).value_or(QString()).trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    ElementBase base;
    // The id is "osm-" followed by the element's type and id joined with a dash, so elements of
    // different types that share a number stay apart.
    base.id = QStringLiteral("osm-") + jsonText(element.value(QStringLiteral("type"))) +
              QLatin1Char('-') + jsonText(element.value(QStringLiteral("id")));
    base.name = name;
    base.latitude = *latitude;
    base.longitude = *longitude;
    base.tags = tagObject;
    return base;
}

// What a parts store and a roadside place read alike from an element: the id, name, position,
// address, opening hours and web site.
template <typename Place>
Place placeFrom(const ElementBase& base) {
    Place place;
    place.id = base.id;
    place.name = base.name;
    place.latitude = base.latitude;
    place.longitude = base.longitude;
    place.address = formatAddress(base.tags);
    place.hoursText = tagText(base.tags, QStringLiteral("opening_hours"));
    place.website = firstTagText(base.tags, {"website", "contact:website"});
    return place;
}

// A reply without an elements array gives no places rather than an error.
QJsonArray elementsOf(const QJsonObject& reply) {
    const QJsonValue elements = reply.value(QStringLiteral("elements"));
    return elements.isArray() ? elements.toArray() : QJsonArray();
}

}  // namespace

QUrl RoadOsmService::defaultEndpoint() {
    return QUrl(QStringLiteral("https://overpass-api.de/api/interpreter"));
}

RoadOsmService::RoadOsmService(QNetworkAccessManager* network, QUrl endpoint, Timeouts timeouts)
    : network_(network), endpoint_(std::move(endpoint)), timeouts_(timeouts) {}

QString RoadOsmService::partsStoresQuery(double latitude, double longitude, double radiusKm) {
    return buildQuery(QList<QStringView>(kPartsStorePairs.begin(), kPartsStorePairs.end()),
                      latitude, longitude, radiusKm);
}

QString RoadOsmService::nearbyQuery(double latitude, double longitude, double radiusKm,
                                    const NearbyOptions& options) {
    QList<QStringView> pairs;
    // towOnly overrides any requested types.
    if (options.towOnly) {
        pairs = QList<QStringView>(kTowPairs.begin(), kTowPairs.end());
    } else {
        // Duplicate kinds add their pairs again. The kinds {"cafe","tire"} give amenity=cafe,
        // amenity=fast_food, amenity=restaurant, shop=tyres, shop=tires.
        const QStringList& kinds = options.types ? *options.types : defaultRoadPoiTypes();
        for (const QString& kind : kinds) {
            for (const KindTags& entry : kKindTags) {
                if (entry.kind != kind) continue;
                for (const QStringView pair : entry.pairs) {
                    if (!pair.isEmpty()) pairs.append(pair);
                }
            }
        }
    }
    if (pairs.isEmpty()) {
        return QString();
    }
    return buildQuery(pairs, latitude, longitude, radiusKm);
}

// The places of an Overpass reply: each element read by placeFrom, then by `fill`, which adds
// what is particular to the kind and answers whether the place is kept.
template <typename Place, typename Fill>
QList<Place> placesIn(const QJsonObject& reply, Fill fill) {
    QList<Place> places;
    // Elements keep the reply's order. A skipped element or a false fill drops just that place.
    for (const QJsonValue& value : elementsOf(reply)) {
        const std::optional<ElementBase> base = readElement(value);
        if (!base) continue;
        auto place = placeFrom<Place>(*base);
        if (fill(*base, place)) places.append(std::move(place));
    }
    return places;
}

Task<QList<PartsStore>> RoadOsmService::fetchPartsStores(double latitude, double longitude,
                                                         double radiusKm) {
    // The query is built inside the try, so invalid coordinates end in the logged empty list as
    // well.
    try {
        const QJsonObject reply = co_await runOverpassQuery(partsStoresQuery(latitude, longitude, radiusKm));
        co_return placesIn<PartsStore>(reply, [](const ElementBase& base, PartsStore& store) {
            store.chainCode = detectPartsChain(base.name);
            store.phone = firstTagText(base.tags, {"phone", "contact:phone"});
            store.deliverySameDay = tagIs(base.tags, "delivery", "yes");
            // Every store gets the same rating of 4.0; nothing in the reply is read for it.
            store.rating = 4.0;
            return true;
        });
    } catch (...) {
        AppLogger::error(QStringLiteral("Overpass parts stores look-up failed"),
                         std::current_exception());
        co_return QList<PartsStore>();
    }
}

Task<QList<RoadsidePoi>> RoadOsmService::fetchNearby(double latitude, double longitude,
                                                     double radiusKm, NearbyOptions options) {
    // options is taken by value, so it lives in the coroutine frame, and the lambda's reference to
    // it stays valid after the await.
    try {
        const QString query = nearbyQuery(latitude, longitude, radiusKm, options);
        if (query.isEmpty()) {
            co_return QList<RoadsidePoi>();  // nothing Overpass knows was asked for: no request at all
        }
        const QJsonObject reply = co_await runOverpassQuery(query);
        co_return placesIn<RoadsidePoi>(reply, [&options](const ElementBase& base, RoadsidePoi& place) {
            // In a tow look-up, places that do not look like tow services are dropped, and the
            // kept ones are all typed "repair".
            if (options.towOnly && !looksLikeTow(base.name, base.tags)) return false;
            place.poiType = options.towOnly ? QStringLiteral("repair") : mapOsmType(base.tags);
            place.phone = firstTagText(base.tags, {"phone", "contact:phone", "contact:mobile"});
            place.description = tagText(base.tags, QStringLiteral("description"));
            place.instagram = tagText(base.tags, QStringLiteral("contact:instagram"));
            place.vk = tagText(base.tags, QStringLiteral("contact:vk"));
            place.telegram = tagText(base.tags, QStringLiteral("contact:telegram"));
            return true;
        });
    } catch (...) {
        AppLogger::error(QStringLiteral("Overpass roadside places look-up failed"),
                         std::current_exception());
        co_return QList<RoadsidePoi>();
    }
}

// The query is taken by value so that it lives in the coroutine frame while the request runs.
Task<QJsonObject> RoadOsmService::runOverpassQuery(QString query) {
    QNetworkAccessManager* network = network_.data();
    if (!network) {
        throw StateError(QStringLiteral("RoadOsmService: the network manager is gone"));
    }
    QNetworkRequest request(endpoint_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    // The receive deadline becomes Qt's transfer timeout, which aborts the reply when no data
    // moves for that long.
    request.setTransferTimeout(int(timeouts_.receive.count()));
    QNetworkReply* reply = network->post(request, query.toUtf8());
    // The awaiter owns the reply from here on: destroying this frame (a cancelled look-up, a
    // destroyed owner) aborts the request, so nothing calls back later. The deadlines are
    // declared after it and so stop before it lets the reply go.
    platform::async::NetworkReplyAwaiter awaiter(reply, kMaxReplyBytes);
    RequestDeadlines deadlines(reply, timeouts_);
    const platform::async::NetworkResult result = co_await awaiter;

    // Deadlines are checked first: an aborted reply would otherwise show up as a plain cancelled
    // failure instead of a named time-out.
    switch (deadlines.expired()) {
    case RequestDeadlines::Expired::total:
        throw TimeoutError(QStringLiteral("Overpass timeout"));
    case RequestDeadlines::Expired::connect:
        throw TimeoutError(QStringLiteral("Overpass connect timeout"));
    case RequestDeadlines::Expired::send:
        throw TimeoutError(QStringLiteral("Overpass send timeout"));
    case RequestDeadlines::Expired::none:
        break;
    }
    // A non-2xx status is reported before any network error, so a reply with status 429 reads
    // "Overpass answered HTTP 429". Status 0 means no HTTP answer was received.
    if (result.status != 0 && (result.status < 200 || result.status > 299)) {
        throw Exception(QStringLiteral("Overpass answered HTTP %1").arg(result.status));
    }
    if (!result.ok()) {
        throw Exception(QStringLiteral("Overpass request failed: ") + result.errorText);
    }
    if (result.status == 0) {
        throw Exception(QStringLiteral("Overpass request failed: no HTTP answer"));
    }
    // An empty body is read as an empty object, which has no elements and so yields no places.
    const QByteArray body = result.body.isEmpty() ? QByteArrayLiteral("{}") : result.body;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw FormatException(QStringLiteral("Overpass reply is not JSON: ") + error.errorString());
    }
    // Valid JSON that is an array or a scalar is rejected.
    if (!document.isObject()) {
        throw FormatException(QStringLiteral("Overpass reply is not a JSON object"));
    }
    co_return document.object();
}

}  // namespace korvanta
