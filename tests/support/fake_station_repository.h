// A station repository without a backend. The map's feed: each source answers from the test's
// lists (or fails as told) and every call is recorded, the live-status overlay told apart by its
// row limit. The feed's look-ups: searches (optionally held at a gate), reports and the nearby
// stations, answered and recorded the same way.
#pragma once

#include "features/map/presentation/providers/map_stations_provider.h"
#include "platform/core/exception.h"
#include "shared/repositories/station_repository.h"
#include "tests/support/task_gate.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStringList>

namespace korvanta::testing {

// Answers each source from the test's lists (or fails) and records every call.
class FakeStationRepository : public StationRepository {
public:
    struct Source {
        QList<FuelStation> answer;
        bool fails = false;
        test::TaskGate* hold = nullptr;  // when set, the call waits there before it answers
    };
    struct Call {
        QString operation;
        std::optional<QString> country;
        int limit = 0;
    };

    Task<QList<FuelStation>> getStationsInBounds(std::optional<QString> country, int limit,
                                                 StationBounds) override {
        const bool overlay = limit == kMapFeedLiveStatusLimit;
        calls.append({overlay ? QStringLiteral("live") : QStringLiteral("bounds"), country, limit});
        co_return co_await answer(overlay ? live : bounds);
    }
    Task<QList<FuelStation>> discoverStationsInBounds(int limit, StationBounds) override {
        calls.append({QStringLiteral("cached"), std::nullopt, limit});
        co_return co_await answer(cached);
    }
    Task<QList<FuelStation>> getStationsByCountry(QString country, int limit) override {
        calls.append({QStringLiteral("country"), country, limit});
        co_return co_await answer(national);
    }

    Task<QList<FuelStation>> searchStations(QString query) override {
        searches.append(query);
        if (heldSearches.contains(query)) co_await searchGate.wait();
        co_return results.value(query);
    }
    Task<void> reportStation(QString stationId, QString reason, std::optional<QString> details) override {
        reports.append(stationId + QLatin1Char(':') + reason + QLatin1Char(':') + details.value_or(QStringLiteral("<none>")));
        if (!reportFailure.isEmpty()) throw Exception(reportFailure);
        co_return;
    }
    Task<QList<QJsonObject>> getNearbyStations(double, double) override {
        ++nearbyCalls;
        if (failNearby) throw Exception(QStringLiteral("nearby failed"));
        co_return nearby;
    }

    QStringList operations() const {
        QStringList result;
        for (const Call& call : calls) result.append(call.operation);
        return result;
    }

    Source live, bounds, cached, national;
    QList<Call> calls;

    QHash<QString, QList<FuelStation>> results;
    // Searches for these queries wait at searchGate until the test opens it; the rest answer at once.
    QSet<QString> heldSearches;
    test::TaskGate searchGate;
    QStringList searches, reports;
    QString reportFailure;
    QList<QJsonObject> nearby;
    bool failNearby = false;
    int nearbyCalls = 0;

private:
    static Task<QList<FuelStation>> answer(const Source& source) {
        if (source.hold) co_await source.hold->wait();
        if (source.fails) throw PostgrestException(QStringLiteral("unreachable"));
        co_return source.answer;
    }
};

}  // namespace korvanta::testing
