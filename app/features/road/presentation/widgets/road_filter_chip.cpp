#include "features/road/presentation/widgets/road_filter_chip.h"

#include "core/theme/app_theme.h"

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
    connect(this, &QPushButton::clicked, this, [this] {
        if (onSelected_) onSelected_();
    });
    restyle();
}

void RoadChipBase::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        restyle();
    }
}

void RoadChipBase::restyle() {
    const QColor primary = QColor::fromRgba(0xFFFF6200);
    if (icon_) {
        setIcon(roadIcon(*icon_, selected_ ? QColor(Qt::white) : iconColor_));
    }
    const QColor fill = selected_ ? QColor(primary.red(), primary.green(), primary.blue(), 90) : QColor(0x2A, 0x2A, 0x2E, 230);
    const QColor border = selected_ ? primary : QColor(255, 255, 255, 40);
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: #FFFFFFFF; border: 1px solid %2; border-radius: 16px;"
                                 " padding: 6px 12px; font-size: 13px; font-weight: %3; }"
                                 " QPushButton:focus { border: 2px solid #FFFFFFFF; }")
                      .arg(cssColor(fill), cssColor(border))
                      .arg(selected_ ? 600 : 500));
    setProperty("selected", selected_);
}

RoadFilterChip::RoadFilterChip(const QString& label, bool selected, std::function<void()> onSelected, RoadIcon icon,
                               QColor iconColor, QWidget* parent)
    : RoadChipBase(label, selected, std::move(onSelected), icon, std::move(iconColor), parent) {
    setObjectName(QStringLiteral("roadFilterChip"));
}

RoadChoiceChip::RoadChoiceChip(const QString& label, bool selected, std::function<void()> onSelected,
                               std::optional<RoadIcon> icon, QWidget* parent)
    : RoadChipBase(label, selected, std::move(onSelected), icon, QColor::fromRgba(0xFFFF6200), parent) {
    setObjectName(QStringLiteral("roadChoiceChip"));
}

}  // namespace korvanta
