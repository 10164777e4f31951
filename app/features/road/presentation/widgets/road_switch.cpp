/*
 * Paints a checkable button as a fixed 46 by 28 switch whose thumb moves with the checked state.
 */
#include "features/road/presentation/widgets/road_switch.h"

#include "core/theme/palette.h"

#include <QPainter>

namespace korvanta {

RoadSwitch::RoadSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The size is fixed to the hint, so the drawing math below can rely on 46 by 28.
    setFixedSize(sizeHint());
}

QSize RoadSwitch::sizeHint() const {
    return {46, 28};
}

void RoadSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(3, 5, width() - 6, height() - 10);
    const QColor primary = QColor::fromRgba(palette::primary);
    painter.setPen(hasFocus() ? QPen(Qt::white, 1.5) : Qt::NoPen);
    painter.setBrush(isChecked() ? QColor(primary.red(), primary.green(), primary.blue(), 120) : QColor(255, 255, 255, 60));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double d = height() - 6.0;
    // The thumb is 22 across (28 minus 6). When on, it starts at 46 - 22 - 1 = 23; when off, at 1.
    const double x = isChecked() ? width() - d - 1.0 : 1.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? primary : QColor(0xDD, 0xDD, 0xDD));
    painter.drawEllipse(QRectF(x, 3, d, d));
}

}  // namespace korvanta
