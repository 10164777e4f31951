// What the road feature's places (parts stores, roadside places) share as plain records.
#pragma once

namespace korvanta {

// A copy of the place with its distance from the search point set (in metres).
template <typename Place>
Place withDistance(Place place, double meters) {
    place.distanceMeters = meters;
    return place;
}

}  // namespace korvanta
