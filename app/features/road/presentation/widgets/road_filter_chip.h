// The chips of the road screens: RoadFilterChip (a filter without check mark, its icon in its
// own colour until selected) and RoadChoiceChip (one choice of a row, its optional icon in the
// primary colour until selected). A tap calls the action; the chip never changes its own
// selected state, the caller rebuilds it.
#pragma once

#include "core/theme/palette.h"
#include "features/road/presentation/utils/road_icons.h"

#include <QColor>
#include <QPushButton>

#include <functional>
#include <optional>

namespace korvanta {

class RoadChipBase : public QPushButton {
    Q_OBJECT
public:
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

protected:
    RoadChipBase(const QString& label, bool selected, std::function<void()> onSelected,
                 std::optional<RoadIcon> icon, QColor iconColor, QWidget* parent);
    void restyle();

    bool selected_;
    std::optional<RoadIcon> icon_;
    QColor iconColor_;
    std::function<void()> onSelected_;
};

class RoadFilterChip : public RoadChipBase {
    Q_OBJECT
public:
    RoadFilterChip(const QString& label, bool selected, std::function<void()> onSelected, RoadIcon icon,
                   QColor iconColor = QColor::fromRgba(palette::primary), QWidget* parent = nullptr);
};

class RoadChoiceChip : public RoadChipBase {
    Q_OBJECT
public:
    RoadChoiceChip(const QString& label, bool selected, std::function<void()> onSelected,
                   std::optional<RoadIcon> icon = std::nullopt, QWidget* parent = nullptr);
};

}  // namespace korvanta
