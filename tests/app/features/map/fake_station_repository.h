// A station repository for the map's feed: answers each source from the test's lists (or fails
// as told) and records every call, the live-status overlay told apart by its row limit.
#pragma once

#include "features/map/presentation/providers/map_stations_provider.h"
#include "platform/core/exception.h"
#include "shared/repositories/station_repository.h"
#include "tests/support/task_gate.h"

#include <QList>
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

    QStringList operations() const {
        QStringList result;
        for (const Call& call : calls) result.append(call.operation);
        return result;
    }

    Source live, bounds, cached, national;
    QList<Call> calls;

private:
    static Task<QList<FuelStation>> answer(const Source& source) {
        if (source.hold) co_await source.hold->wait();
        if (source.fails) throw PostgrestException(QStringLiteral("unreachable"));
        co_return source.answer;
    }
};

}  // namespace korvanta::testing
