// A station pin as the map view's tests and its benchmark draw it: a coloured head with a white
// ring and a short label over a status-coloured tail.
#pragma once

#include "platform/tilemap/marker_content.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPolygonF>
#include <QString>

#include <memory>

namespace korvanta::platform::tilemap::testing {

inline std::shared_ptr<const MarkerContent> stationPin(const QColor& brand, const QColor& status, const QString& label) {
    return MarkerContent::cached({28, 40}, [=](QPainter& p, const QSizeF&) {
        QPolygonF tail;
        tail << QPointF(8, 20) << QPointF(20, 20) << QPointF(14, 38);
        p.setPen(Qt::NoPen);
        p.setBrush(status);
        p.drawPolygon(tail);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(brand);
        p.drawEllipse(QRectF(2, 1, 24, 24));
        QFont font;
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 1, 24, 24), Qt::AlignCenter, label);
    });
}

}  // namespace korvanta::platform::tilemap::testing
