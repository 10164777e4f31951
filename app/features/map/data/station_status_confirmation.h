// The seams of the station panel towards its neighbours: confirming a station's status (an
// operation of the post repository) and the personal price label of the loyalty feature. Each
// is a provider of a function, so the panel depends only on the signature; tests override them.
#pragma once

#include "platform/async/task.h"
#include "platform/state/state.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

namespace korvanta {

// Confirms the station's status through PostRepository.confirmStationStatus (the backend
// procedure "confirm_station_status" with `p_station_id`) and answers its reply as a text-keyed
// map; a reply that is not a map fails. Failures are logged and reach the caller.
using ConfirmStationStatusFn = std::function<Task<QVariantMap>(QString stationId)>;
extern const Provider<ConfirmStationStatusFn> confirmStationStatusProvider;

// Builds the personal-price label for a station, a fuel type and the flag the panel passes
// (by default the loyalty wallet's StationPriceForYouLabel); a null answer shows nothing there.
using StationPriceForYouFactory =
    std::function<QWidget*(ProviderContainer& container, QString stationId, QString fuelType, bool compact)>;
extern const Provider<StationPriceForYouFactory> stationPriceForYouFactoryProvider;

}  // namespace korvanta
