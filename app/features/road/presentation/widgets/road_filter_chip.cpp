/*
 * Implements the tappable chips of the road screens on top of QPushButton. The base keeps the
 * selected flag, an optional icon and its colour, and the tap action. restyle pushes that state
 * into the icon tint, a "selected" property and the look state. The two subclasses differ only in
 * object name and in where the unselected icon colour comes from.
 */
#include "features/road/presentation/widgets/road_filter_chip.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/kit_style.h"

namespace korvanta {

RoadChipBase::RoadChipBase(const QString& label, bool selected, std::function<void()> onSelected,
                           std::optional<RoadIcon> icon, QColor iconColor, QWidget* parent)
    : QPushButton(label, parent),
      selected_(selected),
      icon_(icon),
      iconColor_(std::move(iconColor)),
      onSelected_(std::move(onSelected)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setIconSize(QSize(16, 16));
    // A click only calls the action; it never flips selected_. The owner must call setSelected or
    // rebuild the chip.
    connect(this, &QPushButton::clicked, this, [this] {
        if (onSelected_) onSelected_();
    });
    kit::setLook(this, Look::RoadChip);
    // Runs once at construction so the starting state is already shown.
    restyle();
}

// Restyles only on a real change, so repeated calls with the same value do nothing.
void RoadChipBase::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        restyle();
    }
}

void RoadChipBase::restyle() {
    if (icon_) {
        // A selected chip shows a white icon, and an unselected one shows its own colour. The icon
        // is rebuilt on each change.
        setIcon(roadIcon(*icon_, selected_ ? QColor(Qt::white) : iconColor_));
    }
    // Both the property and the look state are set, so styling can key on either.
    setProperty("selected", selected_);
    kit::setLookState(this, selected_ ? "on" : "off");
}

RoadFilterChip::RoadFilterChip(const QString& label, bool selected, std::function<void()> onSelected, RoadIcon icon,
                               QColor iconColor, QWidget* parent)
    : RoadChipBase(label, selected, std::move(onSelected), icon, std::move(iconColor), parent) {
    setObjectName(QStringLiteral("roadFilterChip"));
}

RoadChoiceChip::RoadChoiceChip(const QString& label, bool selected, std::function<void()> onSelected,
                               std::optional<RoadIcon> icon, QWidget* parent)
    : RoadChipBase(label, selected, std::move(onSelected), icon, QColor::fromRgba(palette::primary), parent) {
    setObjectName(QStringLiteral("roadChoiceChip"));
}

}  // namespace korvanta
