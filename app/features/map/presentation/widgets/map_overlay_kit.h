// The small pieces the map tab's overlays share: the map's vector icons, the turning spinner, the
// overlay colours that follow the night flag, and how an overlay's look follows a state. Each
// overlay sets its style sheet once, with a rule for each state it can be in; rendering switches
// the widget's `state` property and re-reads the rules (setMapLookState), never the sheet.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace korvanta {

enum class MapIcon { search, explore, close, forum, car, myLocation, locationOff, themeAuto, themeNight, city, navigation };

// The icon drawn with vectors at size × size, so it stays crisp in any colour.
QIcon mapIcon(MapIcon kind, const QColor& color, int size);

// The map's accent: buttons, chips, spinners.
inline const QColor kMapAccent{0xFFFF6200};

// What one redraw of the map hands to its overlays beside the screen's state.
struct MapOverlayFrame {
    bool night = true;
    qsizetype unfiltered = 0;  // the stations the feed gave
    qsizetype filtered = 0;    // those the search and the chips keep
    bool loading = false;      // the feed runs
    bool roadOn = false;       // the roadside-places layer
    bool partsOn = false;      // the parts-stores layer
};

// Overlay colours by the night flag.
struct MapOverlayColors {
    QColor panel, border, text, secondary, hint;
    QColor banner;  // the wide-area banner's fill
};
MapOverlayColors mapOverlayColors(bool night);
QColor withAlpha(QColor color, double alpha);
// The colour as a style sheet writes it.
QString cssOf(const QColor& color);

// The overlay states: night and day.
inline constexpr char kNightLook[] = "night";
inline constexpr char kDayLook[] = "day";
inline const char* nightLook(bool night) { return night ? kNightLook : kDayLook; }

// A style sheet with one copy of `rules` for each of the night and day states: `rules` gets the
// state's selector suffix ([state="night"]) and its colours.
QString nightAndDaySheet(const std::function<QString(const QString& state, const MapOverlayColors& colors)>& rules);
// Switches `widget` to `state`: sets its `state` property and, when it changed, re-reads the style
// rules of the widget and everything in it (their rules may select on it).
void setMapLookState(QWidget* widget, const char* state);

// A label that shows its text as plain text, with its own fixed style.
QLabel* mapLabel(const QString& text, const QString& css, QWidget* parent);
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
