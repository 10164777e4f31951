// The road feature's OpenStreetMap source: asks an Overpass server for parts stores and
// roadside places around a point and turns the reply's elements into records. It never fails
// its caller: every failure is logged and answered with an empty list.
#pragma once

#include "features/road/domain/parts_store.h"
#include "features/road/domain/roadside_poi.h"
#include "platform/async/task.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace korvanta {

// The HTTP limits of every look-up. `total` bounds the whole request ("Overpass timeout");
// `connect` runs until the request starts going out, `send` until it is sent, and
// `receive` is the longest silence while the reply arrives.
struct OverpassTimeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds send{12000};
    std::chrono::milliseconds receive{18000};
    std::chrono::milliseconds total{18000};
};

struct NearbyPoiOptions {
    // Tow services only: repair shops whose name or tags say they tow; `types` is ignored.
    bool towOnly = false;
    // Place kinds to ask for, in order; none means defaultRoadPoiTypes().
    std::optional<QStringList> types = std::nullopt;
};

class RoadOsmService {
public:
    using Timeouts = OverpassTimeouts;
    using NearbyOptions = NearbyPoiOptions;

    // A reply larger than this is refused instead of being read into memory.
    static constexpr qint64 kMaxReplyBytes = 64LL * 1024 * 1024;

    // The public Overpass interpreter; deployments may point the service elsewhere.
    static QUrl defaultEndpoint();

    // `network` is not owned. A manager that goes away (before or during a look-up) only makes
    // the look-up answer an empty list. A look-up touches the service only until its request is
    // sent, so destroying the service while a look-up waits is safe; destroying the look-up's
    // task aborts its request.
    explicit RoadOsmService(QNetworkAccessManager* network, QUrl endpoint = defaultEndpoint(),
                            Timeouts timeouts = {});

    // Car-parts, tyre and car-repair shops around the point, in reply order, without distances.
    Task<QList<PartsStore>> fetchPartsStores(double latitude, double longitude, double radiusKm);
    // Roadside places of the given kinds (or tow services) around the point, in reply order,
    // without distances. Kinds the Overpass table lacks (such as "dps") add nothing; with
    // nothing to ask, no request is sent.
    Task<QList<RoadsidePoi>> fetchNearby(double latitude, double longitude, double radiusKm,
                                         NearbyOptions options = {});

    // The exact Overpass query texts the look-ups send; empty when there is nothing to ask.
    // Throws FormatException for a position or radius that is not a finite number.
    static QString partsStoresQuery(double latitude, double longitude, double radiusKm);
    static QString nearbyQuery(double latitude, double longitude, double radiusKm,
                               const NearbyOptions& options);

    const QUrl& endpoint() const noexcept { return endpoint_; }
    const Timeouts& timeouts() const noexcept { return timeouts_; }

private:
    // POSTs the query and answers the reply's JSON object; throws on every failure.
    Task<QJsonObject> runOverpassQuery(QString query);

    QPointer<QNetworkAccessManager> network_;
    QUrl endpoint_;
    Timeouts timeouts_;
};

}  // namespace korvanta
