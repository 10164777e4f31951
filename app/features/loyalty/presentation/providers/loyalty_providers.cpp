#include "features/loyalty/presentation/providers/loyalty_providers.h"

#include "features/loyalty/data/loyalty_repository.h"

#include <exception>

namespace korvanta {

namespace {

Task<QList<LoyaltyProgram>> loadPrograms(Ref ref) {
    const auto repository = ref.watch(loyaltyRepositoryProvider);
    co_return co_await repository->fetchPrograms();
}

Task<QList<UserLoyaltyCard>> loadCards(Ref ref) {
    const auto repository = ref.watch(loyaltyRepositoryProvider);
    co_return co_await repository->fetchUserCards();
}

}  // namespace

const FutureProvider<QList<LoyaltyProgram>> loyaltyProgramsProvider(&loadPrograms);
const FutureProvider<QList<UserLoyaltyCard>> userLoyaltyCardsProvider(&loadCards);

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
