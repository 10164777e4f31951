// The gallery's pictures of the map's companions that no route shows alone: the station
// detail panel, the station list sheet (collapsed with its ticker, and expanded), the route
// chooser and the driving assistant, each over a dark page of the window's size; the panel and
// the assistant with an adapter connected also in the smallest phone window, 360x640.
#pragma once

#include <QString>

namespace korvanta {

// Writes the pictures into <outDir>/4_map_companions; answers the number written.
int renderMapCompanions(const QString& outDir);

}  // namespace korvanta
