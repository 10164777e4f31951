// The profile's tinted pill: an optional icon and a label in one colour on a faint ground of it.
#pragma once

#include "shared/widgets/line_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvanta::profile_ui {

// A small pill tinted with `color` holding an optional icon and the label in that colour.
QWidget* tagPill(const QString& label, const QColor& color, std::optional<LineIcon> icon, QWidget* parent = nullptr);

}  // namespace korvanta::profile_ui
