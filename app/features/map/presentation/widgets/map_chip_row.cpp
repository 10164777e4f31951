/*
 * Builds the map's sideways chip strip inside a frameless scroll area with both bars hidden, wires
 * each chip straight to MapScreenState, and repaints the chips' selected looks in render. Filter
 * chips keep their value in a "filterValue" property, which the click handler sets on the state
 * and render compares with state.filter. Layer chips only toggle the state on click; whether they
 * look on comes from the overlay frame passed to render. Wheel events on the viewport are turned
 * into horizontal scrolling.
 */
#include "features/map/presentation/widgets/map_chip_row.h"

#include "features/map/presentation/state/map_screen_state.h"
#include "features/map/presentation/utils/map_ui.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

namespace korvanta {

namespace {

// Turns a flag into the look-state names that setMapLookState applies to a chip.
const char* onOff(bool on) {
    return on ? "on" : "off";
}

}  // namespace

MapChipRow::MapChipRow(MapScreenState& state, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("mapChipRow"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    kit::setLook(this, Look::ClearScrollArea);
    viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    strip->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    // Each pair is a text key and a filter value; render compares that value with state.filter, so
    // it must match what setFilter stores for the chip to show as selected.
    const QList<std::pair<const char*, QString>> filters{{"map.all", "all"}, {"map.nearby", "nearby"},
                                                         {"map.reported", "reported"}, {"map.favorites", "favorites"}};
    for (const auto& [key, value] : filters) {
        auto* chip = new QPushButton(mapText(key), strip);
        chip->setObjectName(QStringLiteral("mapFilterChip_") + value);
        chip->setProperty("filterValue", value);
        chip->setCursor(Qt::PointingHandCursor);
        kit::setLook(chip, Look::MapFilterChip);
        // Copied so the lambda holds its own value instead of a reference into the local filters
        // list, which is gone once the constructor returns.
        const QString filterValue = value;
        // The state is captured by reference, so it must outlive this row; the connection is tied
        // to this and ends with the row.
        connect(chip, &QPushButton::clicked, this, [&state, filterValue] { state.setFilter(filterValue); });
        row->addWidget(chip);
        filterChips_.append(chip);
    }

    // The driving assistant and the two layer switches, after the filters.
    auto* driving = new QPushButton(mapIcon(MapIcon::car, Qt::white, 14), mapText("map.driving_chip"), strip);
    driving->setObjectName(QStringLiteral("mapDrivingChip"));
    driving->setCursor(Qt::PointingHandCursor);
    kit::setLook(driving, Look::MapDrivingChip);
    connect(driving, &QPushButton::clicked, this, [&state] { state.startDrivingAssistant(); });
    row->addWidget(driving);
    roadChip_ = new QPushButton(mapText("map.layer_road"), strip);
    roadChip_->setObjectName(QStringLiteral("mapLayerChip_road"));
    partsChip_ = new QPushButton(mapText("map.layer_parts"), strip);
    partsChip_->setObjectName(QStringLiteral("mapLayerChip_parts"));
    for (QPushButton* chip : {roadChip_, partsChip_}) {
        chip->setCursor(Qt::PointingHandCursor);
        kit::setLook(chip, Look::MapLayerChip);
        row->addWidget(chip);
    }
    // A click only toggles the layer; the chip's on or off look follows frame.roadOn and
    // frame.partsOn in render.
    connect(roadChip_, &QPushButton::clicked, &state, &MapScreenState::toggleRoadLayer);
    connect(partsChip_, &QPushButton::clicked, &state, &MapScreenState::togglePartsLayer);
    // The stretch keeps the chips packed to the left when the viewport is wider than they are.
    row->addStretch(1);
    setWidget(strip);
    // The scroll area fills its widget's background, which marks it opaque: a scroll would then
    // shift its pixels and leave the gaps between the chips unpainted, smeared with the chips'
    // old places. The strip shows the map through its gaps, so every scroll repaints it.
    strip->setAutoFillBackground(false);
}

void MapChipRow::render(const MapScreenState& state, const MapOverlayFrame& frame) {
    for (QPushButton* chip : filterChips_) {
        // A chip looks on only when its stored value equals the current filter, so a filter
        // outside the four values leaves every filter chip off.
        setMapLookState(chip, onOff(chip->property("filterValue").toString() == state.filter));
    }
    setMapLookState(roadChip_, onOff(frame.roadOn));
    setMapLookState(partsChip_, onOff(frame.partsOn));
}

bool MapChipRow::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        // Vertical wheel turns scroll the chips sideways.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = horizontalScrollBar();
        // Both wheel axes are halved and subtracted from the bar: a downward notch of y = -120
        // moves the strip 60 pixels to the right, and a sideways trackpad swipe works through x
        // the same way. Returning true keeps QScrollArea from also handling the event.
        bar->setValue(bar->value() - wheel->angleDelta().y() / 2 - wheel->angleDelta().x() / 2);
        return true;
    }
    return QScrollArea::viewportEvent(event);
}

}  // namespace korvanta
