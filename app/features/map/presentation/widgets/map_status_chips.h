// The map's status overlays, none of which takes input: the station-count chip, the weather chip
// with its clock line, the calm offline notice, and the line over an empty map that says why it
// is empty. Each draws itself from the map screen's state (render).
#pragma once

#include "features/map/presentation/widgets/map_overlay_kit.h"

#include <QFrame>
#include <QLabel>

namespace korvanta {

class MapScreenState;

// "12 АЗС": the map's one station count.
class MapCountChip : public QLabel {
    Q_OBJECT
public:
    explicit MapCountChip(QWidget* parent);
    void render(const MapScreenState& state, const MapOverlayFrame& frame);
};

// The weather symbol and temperature, and below it the local time at the weather point once a
// reply is in (renderClock moves only that line on).
class MapWeatherChip : public QFrame {
    Q_OBJECT
public:
    explicit MapWeatherChip(QWidget* parent);
    void render(const MapScreenState& state, bool night);
    void renderClock(const MapScreenState& state);

private:
    QLabel* line_ = nullptr;
    QLabel* time_ = nullptr;
};

// "Нет связи с сервером — статусы на HH:mm" while the backend does not answer.
class MapOfflineNotice : public QLabel {
    Q_OBJECT
public:
    explicit MapOfflineNotice(QWidget* parent);
    void render(const MapScreenState& state, bool night);
    // As wide as its text, wrapping only past `maxWidth`; its top left at `topLeft`.
    void place(QPoint topLeft, int maxWidth);
};

// Why the map draws nothing (zoom in, no favourites, nothing found) or that stations are coming.
class MapEmptyLine : public QLabel {
    Q_OBJECT
public:
    explicit MapEmptyLine(QWidget* parent);
    // Shown with the line when there is one and `room` (nothing else explains the map).
    void render(const MapScreenState& state, const MapOverlayFrame& frame, bool room);
};

}  // namespace korvanta
