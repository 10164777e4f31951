// The loyalty wallet's lists as providers: the programmes and the signed-in driver's cards,
// both kept for the run. Screens invalidate the cards after adding or deleting one.
#pragma once

#include "features/loyalty/domain/loyalty_models.h"
#include "platform/async/task.h"
#include "platform/state/state.h"

#include <QList>

namespace korvanta {

extern const FutureProvider<QList<LoyaltyProgram>> loyaltyProgramsProvider;
extern const FutureProvider<QList<UserLoyaltyCard>> userLoyaltyCardsProvider;

// The programmes once they are there. A list that failed earlier is fetched again, so one
// failure does not last for the rest of the run.
Task<QList<LoyaltyProgram>> readLoyaltyPrograms(ProviderContainer* container);

}  // namespace korvanta
