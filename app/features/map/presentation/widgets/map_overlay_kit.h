// The small pieces the map tab's overlays share: the map's vector icons, the turning spinner, the
// overlay colours that follow the night flag, and how an overlay's look follows a state. Each
// overlay takes its named look once (the theme's Look::Map* block), with a rule for each state it
// can be in; rendering switches the widget's `state` property and re-reads the rules
// (setMapLookState), never the sheet.
#pragma once

#include "core/theme/map_looks.h"
#include "core/theme/palette.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace korvanta {

enum class MapIcon { search, explore, close, forum, car, myLocation, locationOff, themeAuto, themeNight, city, navigation };

// The icon drawn with vectors at size × size, so it stays crisp in any colour.
QIcon mapIcon(MapIcon kind, const QColor& color, int size);

// The map's accent: buttons, chips, spinners.
inline const QColor kMapAccent = QColor::fromRgba(palette::primary);

// What one redraw of the map hands to its overlays beside the screen's state.
struct MapOverlayFrame {
    bool night = true;
    qsizetype unfiltered = 0;  // the stations the feed gave
    qsizetype filtered = 0;    // those the search and the chips keep
    bool loading = false;      // the feed runs
    bool roadOn = false;       // the roadside-places layer
    bool partsOn = false;      // the parts-stores layer
};

// The overlay colours by the night flag are the theme's: mapOverlayColors (core/theme/map_looks.h).

// The overlay states: night and day.
inline constexpr char kNightLook[] = "night";
inline constexpr char kDayLook[] = "day";
inline const char* nightLook(bool night) { return night ? kNightLook : kDayLook; }

// Switches `widget` to `state` as kit::setLookState does and, when it changed, also re-reads the
// rules of everything in it (an overlay's rules for its labels select on its state) and tells
// them of the style change (a label keeps its old size hint otherwise).
void setMapLookState(QWidget* widget, const char* state);

// A label that shows its text as plain text, in `look` (none: the look its parent's rules give it).
QLabel* mapLabel(const QString& text, std::optional<Look> look, QWidget* parent);
// A round 40 × 40 button in `fill` with a white icon.
QToolButton* roundMapButton(const QString& name, const QColor& fill, MapIcon icon, int iconSize, QWidget* parent);

// A small turning arc in the accent: the search and reload spinners.
class MapSpinner : public QWidget {
public:
    explicit MapSpinner(QWidget* parent);
    void setSpinning(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace korvanta
