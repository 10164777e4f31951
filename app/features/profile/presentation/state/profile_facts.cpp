/*
 * Copies the fields both profile pages share out of a users row; the screen states then write them
 * into their own value structs by assigning to the ProfileFacts base.
 */
#include "features/profile/presentation/state/profile_facts.h"

namespace korvanta {

ProfileFacts ProfileFacts::of(const AppUser& user) {
    ProfileFacts facts;
    facts.avatarUrl = user.avatarUrl;
    // An empty user name is left unset, the same as a missing one.
    if (user.username && !user.username->isEmpty()) {
        facts.username = user.username;
    }
    facts.rank = wireName(user.fuelHeroBadge);
    facts.posts = user.postsCount;
    facts.helpful = user.helpfulCount;
    facts.rating = user.rating;
    facts.business = user.role == UserRole::business;
    facts.verified = user.isVerified;
    return facts;
}

}  // namespace korvanta
