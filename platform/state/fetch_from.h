// fetchFrom: the build of a future provider that is one call on a service another provider
// serves. It watches `Source` (a provider of a shared pointer to the service) and awaits the
// member function `Fetch` on the service, so the value is fetched again when the service
// changes. For lists kept for the run with no rule of their own:
//   const FutureProvider<QList<UserVehicle>> userVehiclesProvider(
//       &fetchFrom<obdRepositoryProvider, &ObdRepository::fetchVehicles>);
#pragma once

#include "platform/async/task.h"
#include "platform/state/provider_container.h"
#include "platform/state/ref.h"

#include <functional>
#include <type_traits>

namespace korvanta::platform::state {

template <const auto& Source, auto Fetch>
using FetchTask = std::invoke_result_t<decltype(Fetch),
                                       typename std::remove_cvref_t<decltype(Source)>::Value::element_type&>;

template <const auto& Source, auto Fetch>
FetchTask<Source, Fetch> fetchFrom(Ref ref) {
    const auto service = ref.watch(Source);
    co_return co_await std::invoke(Fetch, *service);
}

}  // namespace korvanta::platform::state
