// FakeRoadRepository: the road repository without a backend, for the road screens, the map's
// roadside layers and the offline packs. It records every look-up, answers the places, tow
// services and parts stores it is given, fails when told to, and holds the next places look-up,
// or every parts look-up, at a gate when a test sets one.
#pragma once

#include "features/road/data/road_repository.h"
#include "platform/core/exception.h"
#include "tests/support/task_gate.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace korvanta::testing {

class FakeRoadRepository : public RoadRepository {
public:
    struct PoiCall {
        double latitude, longitude, radiusKm;
        QStringList types;
        bool includeOsm;
        std::optional<QString> highwayId;
    };
    struct PartsCall {
        double latitude, longitude, radiusKm;
        bool sameDayOnly;
    };

    Task<QList<RoadsidePoi>> nearbyPoi(double latitude, double longitude, double radiusKm, QStringList types,
                                       bool includeOsm, std::optional<QString> highwayId) override {
        poiCalls.append({latitude, longitude, radiusKm, types, includeOsm, highwayId});
        // The answer as it was asked for: a test may change pois while this one is held.
        QList<RoadsidePoi> answer = pois;
        const std::shared_ptr<test::TaskGate> gate = std::exchange(nextPoiGate, nullptr);
        if (gate) co_await gate->wait();
        if (failPlaces) throw PostgrestException(QStringLiteral("backend down"));
        co_return answer;
    }
    Task<QList<RoadsidePoi>> nearbyTowServices(double, double, double radiusKm) override {
        towRadii.append(radiusKm);
        if (failTows) throw PostgrestException(QStringLiteral("backend down"));
        co_return tows;
    }
    Task<QList<PartsStore>> nearbyPartsStores(double latitude, double longitude, double radiusKm,
                                              bool sameDayOnly) override {
        partsCalls.append({latitude, longitude, radiusKm, sameDayOnly});
        if (partsGate) co_await partsGate->wait();
        if (failParts) throw PostgrestException(QStringLiteral("backend down"));
        co_return stores;
    }

    QList<RoadsidePoi> pois;
    QList<RoadsidePoi> tows;
    QList<PartsStore> stores;
    bool failPlaces = false;
    bool failTows = false;
    bool failParts = false;
    // The next places look-up waits here until the test opens it.
    std::shared_ptr<test::TaskGate> nextPoiGate;
    // Every parts look-up waits here while it is set (the test owns the gate).
    test::TaskGate* partsGate = nullptr;

    QList<PoiCall> poiCalls;
    QList<double> towRadii;
    QList<PartsCall> partsCalls;
};

}  // namespace korvanta::testing
