#include "features/loyalty/presentation/providers/loyalty_providers.h"

#include "features/loyalty/data/loyalty_repository.h"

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
    const auto current = container->read(loyaltyProgramsProvider);
    if (!current.isLoading() && current.hasError()) container->invalidate(loyaltyProgramsProvider);
    co_return co_await platform::state::readFuture(container, loyaltyProgramsProvider);
}

}  // namespace korvanta
