/*
 * Exposes the repository's vehicle and recent-code reads as future providers and adds a build-time
 * flag for adapter diagnostics.
 */
#include "features/obd/presentation/providers/obd_providers.h"

#include "features/obd/data/obd_repository.h"
#include "platform/state/fetch_from.h"

namespace korvanta {

using platform::state::fetchFrom;

const FutureProvider<QList<UserVehicle>> userVehiclesProvider(&fetchFrom<obdRepositoryProvider, &ObdRepository::fetchVehicles>);
const FutureProvider<QList<ObdDtcEvent>> recentDtcProvider(&fetchFrom<obdRepositoryProvider, &ObdRepository::fetchRecentDtc>);
// Always true. Watching the repository provider ties this value to it, although the value itself
// never changes.
const Provider<bool> obdBleSupportedProvider([](Ref& ref) {
    (void)ref.watch(obdRepositoryProvider);
    return true;
});

}  // namespace korvanta
