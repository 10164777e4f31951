#include "features/loyalty/presentation/providers/loyalty_providers.h"

#include "features/loyalty/data/loyalty_repository.h"
#include "platform/state/fetch_from.h"

#include <exception>

namespace korvanta {

using platform::state::fetchFrom;

const FutureProvider<QList<LoyaltyProgram>> loyaltyProgramsProvider(
    &fetchFrom<loyaltyRepositoryProvider, &LoyaltyRepository::fetchPrograms>);
const FutureProvider<QList<UserLoyaltyCard>> userLoyaltyCardsProvider(
    &fetchFrom<loyaltyRepositoryProvider, &LoyaltyRepository::fetchUserCards>);

Task<QList<LoyaltyProgram>> readLoyaltyPrograms(ProviderContainer* container) {
    std::exception_ptr failure;
    try {
        co_return co_await platform::state::readFuture(container, loyaltyProgramsProvider);
    } catch (...) {
        failure = std::current_exception();
    }
    // Marked for a new fetch at the next read, so one failure does not last for the run.
    container->invalidate(loyaltyProgramsProvider);
    std::rethrow_exception(failure);
}

}  // namespace korvanta
