#include "features/obd/presentation/providers/obd_providers.h"

#include "features/obd/data/obd_repository.h"

namespace korvanta {

namespace {

Task<QList<UserVehicle>> loadVehicles(Ref ref) {
    const auto repository = ref.watch(obdRepositoryProvider);
    co_return co_await repository->fetchVehicles();
}

Task<QList<ObdDtcEvent>> loadRecentDtc(Ref ref) {
    const auto repository = ref.watch(obdRepositoryProvider);
    co_return co_await repository->fetchRecentDtc();
}

}  // namespace

const FutureProvider<QList<UserVehicle>> userVehiclesProvider(&loadVehicles);
const FutureProvider<QList<ObdDtcEvent>> recentDtcProvider(&loadRecentDtc);
const Provider<bool> obdBleSupportedProvider([](Ref& ref) {
    (void)ref.watch(obdRepositoryProvider);
    return true;
});

}  // namespace korvanta
