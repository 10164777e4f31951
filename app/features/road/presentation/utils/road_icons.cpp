/*
 * Turns each RoadIcon into something drawable. info() gives each icon its icon-set name and either
 * a font symbol or 0, meaning "draw a vector shape". paintRoadIcon either writes that symbol
 * centred in the box or fills the shape from shape(), scaled from its 24 x 24 grid. Stroked
 * outlines come from stroked(), so every shape is one filled path drawn in a single colour with no
 * pen. roadIcon wraps paintRoadIcon so the icon is painted again at whatever size it is asked for.
 */
#include "features/road/presentation/utils/road_icons.h"

#include "shared/widgets/line_glyph.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace korvanta {

namespace {

// What info() yields for one icon: the name roadIconName returns and how paintRoadIcon renders it.
struct IconInfo {
    const char* name;
    // A nonzero code point is drawn as text; zero sends paintRoadIcon to shape() instead.
    char32_t symbol;  // 0: drawn as a shape
};

// Every enumerator has a case here. Some names differ from the enumerator: publicGlobe is
// "public", filterOff is "filter_alt_off" and twoGis is "brand_2gis".
IconInfo info(RoadIcon icon) {
    switch (icon) {
    case RoadIcon::localParking: return {"local_parking", 0};
    case RoadIcon::localCafe: return {"local_cafe", U'\u2615'};
    case RoadIcon::forest: return {"forest", 0};
    case RoadIcon::localPoliceOutlined: return {"local_police_outlined", 0};
    case RoadIcon::build: return {"build", U'\u2692'};
    case RoadIcon::tireRepair: return {"tire_repair", U'\u25CE'};
    case RoadIcon::localCarWash: return {"local_car_wash", U'\u224B'};
    case RoadIcon::placeOutlined: return {"place_outlined", 0};
    case RoadIcon::map: return {"map", 0};
    case RoadIcon::mapOutlined: return {"map_outlined", 0};
    case RoadIcon::navigation: return {"navigation", U'\u27A4'};
    case RoadIcon::phone: return {"phone", U'\u260E'};
    case RoadIcon::publicGlobe: return {"public", U'\u2641'};
    case RoadIcon::schedule: return {"schedule", U'\u25F7'};
    case RoadIcon::search: return {"search", 0};
    case RoadIcon::travelExplore: return {"travel_explore", 0};
    case RoadIcon::radar: return {"radar", U'\u25C9'};
    case RoadIcon::altRoute: return {"alt_route", 0};
    case RoadIcon::myLocation: return {"my_location", U'\u2295'};
    case RoadIcon::locationSearching: return {"location_searching", U'\u25CE'};
    case RoadIcon::locationOff: return {"location_off", U'\u2298'};
    case RoadIcon::locationDisabled: return {"location_disabled", U'\u2298'};
    case RoadIcon::locationCity: return {"location_city", U'\u25A6'};
    case RoadIcon::refresh: return {"refresh", U'\u21BB'};
    case RoadIcon::emergency: return {"emergency", U'\u271A'};
    case RoadIcon::supportAgent: return {"support_agent", U'\u2706'};
    case RoadIcon::send: return {"send", U'\u27A4'};
    case RoadIcon::storefront: return {"storefront", U'\u2302'};
    case RoadIcon::buildCircle: return {"build_circle", U'\u2699'};
    case RoadIcon::star: return {"star", U'\u2605'};
    case RoadIcon::localShipping: return {"local_shipping", 0};
    case RoadIcon::filterOff: return {"filter_alt_off", U'\u2298'};
    case RoadIcon::personAdd: return {"person_add", 0};
    case RoadIcon::share: return {"share", 0};
    case RoadIcon::chevronRight: return {"chevron_right", 0};
    case RoadIcon::twoGis: return {"brand_2gis", 0};
    case RoadIcon::route: return {"route", 0};
    }
    // Reached only for a value outside the listed enumerators; it falls back to the outlined pin
    // with no symbol.
    return {"place_outlined", 0};
}

// Shapes are drawn on a 24 x 24 grid.
QPainterPath stroked(const QPainterPath& path, double width) {
    // Turns a line path into the area its pen would cover, so callers can fill it with a brush
    // like any solid shape. Round caps and joins keep line ends and corners soft at small sizes.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath out = stroker.createStroke(path);
    // Winding fill lets the pieces of the outline, and shapes added later, merge instead of
    // punching holes where they overlap.
    out.setFillRule(Qt::WindingFill);
    return out;
}

// A teardrop pin with its tip at (12, 22), built from four cubics. It is used for placeOutlined,
// as the default shape, and cut out of the twoGis tile.
QPainterPath pin() {
    QPainterPath path;
    path.moveTo(12, 22);
    path.cubicTo(12, 22, 5, 14.5, 5, 9.5);
    path.cubicTo(5, 5.5, 8.1, 2.5, 12, 2.5);
    path.cubicTo(15.9, 2.5, 19, 5.5, 19, 9.5);
    path.cubicTo(19, 14.5, 12, 22, 12, 22);
    path.closeSubpath();
    // The outline is stroked at width 2. The solid dot of radius 2.6 at (12, 9.5) is added
    // unstroked, so it stays filled.
    QPainterPath out = stroked(path, 2.0);
    out.addEllipse(QPointF(12, 9.5), 2.6, 2.6);
    return out;
}

// A ring of radius r at (cx, cy) with a handle along the down-right diagonal. The handle starts at
// 0.72 r and ends at 1.75 r along each axis. For search (10, 10, 5.5) it runs from about (13.96,
// 13.96) to (19.63, 19.63), and both parts are stroked at 2.2.
QPainterPath magnifier(double cx, double cy, double r) {
    QPainterPath ring;
    ring.addEllipse(QPointF(cx, cy), r, r);
    ring.moveTo(cx + r * 0.72, cy + r * 0.72);
    ring.lineTo(cx + r * 1.75, cy + r * 1.75);
    return stroked(ring, 2.2);
}

// The vector shape of an icon whose info() symbol is 0, in 24 x 24 grid units. Outline icons are
// stroked; solid ones are filled areas.
QPainterPath shape(RoadIcon icon) {
    QPainterPath path;
    switch (icon) {
    case RoadIcon::localParking: {
        QPainterPath box;
        box.addRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
        path = stroked(box, 2.0);
        // The letter is stroked slightly thicker (2.2) than the frame (2.0) so it reads at small
        // sizes.
        QPainterPath letter = glyph::pathThrough({{9.5, 17}, {9.5, 7}, {13, 7}});
        letter.cubicTo(15.5, 7, 16.5, 8.3, 16.5, 9.8);
        letter.cubicTo(16.5, 11.3, 15.5, 12.6, 13, 12.6);
        letter.lineTo(9.5, 12.6);
        path.addPath(stroked(letter, 2.2));
        return path;
    }
    case RoadIcon::forest:
        // The tree is a filled closed outline. The trunk rectangle starts at 17, just above the
        // outline's base at 17.5, so the two touch.
        path = glyph::pathThrough({{12, 2.5}, {18, 11}, {15.5, 11}, {20, 17.5}, {4, 17.5}, {8.5, 11}, {6, 11}}, true);
        path.addRect(QRectF(11, 17, 2, 4.5));
        return path;
    case RoadIcon::localPoliceOutlined: {
        QPainterPath shield = glyph::pathThrough({{12, 2.5}, {19.5, 5.5}, {19.5, 11}});
        shield.cubicTo(19.5, 16, 16, 20, 12, 21.5);
        shield.cubicTo(8, 20, 4.5, 16, 4.5, 11);
        shield.lineTo(4.5, 5.5);
        shield.closeSubpath();
        path = stroked(shield, 2.0);
        path.addEllipse(QPointF(12, 11.5), 2.8, 2.8);
        return path;
    }
    case RoadIcon::placeOutlined:
        return pin();
    case RoadIcon::map:
    case RoadIcon::mapOutlined: {
        // The outer fold outline is closed, and two open segments mark the inner folds at x = 9
        // and x = 15.
        QPainterPath fold =
            glyph::pathThrough({{3, 6}, {9, 3.5}, {15, 6}, {21, 3.5}, {21, 18}, {15, 20.5}, {9, 18}, {3, 20.5}}, true);
        fold.moveTo(9, 3.5);
        fold.lineTo(9, 18);
        fold.moveTo(15, 6);
        fold.lineTo(15, 20.5);
        // Both map icons share the geometry and differ only in stroke width: 2.4 for map, 1.7 for
        // mapOutlined.
        return stroked(fold, icon == RoadIcon::map ? 2.4 : 1.7);
    }
    case RoadIcon::search:
        return magnifier(10, 10, 5.5);
    case RoadIcon::travelExplore: {
        QPainterPath globe;
        globe.addEllipse(QPointF(10.5, 10.5), 7.5, 7.5);
        globe.moveTo(3, 10.5);
        globe.lineTo(18, 10.5);
        globe.moveTo(10.5, 3);
        globe.cubicTo(7, 7, 7, 14, 10.5, 18);
        // The globe is stroked thinner (1.6) than the magnifier (2.2), and the small magnifier
        // sits in the lower-right corner.
        path = stroked(globe, 1.6);
        path.addPath(magnifier(16.5, 16.5, 3));
        return path;
    }
    case RoadIcon::altRoute: {
        QPainterPath roads;
        roads.moveTo(12, 22);
        roads.lineTo(12, 13);
        roads.cubicTo(12, 9, 8, 8, 6, 4);
        roads.moveTo(12, 13);
        roads.cubicTo(12, 9, 16, 8, 18, 4);
        path = stroked(roads, 2.2);
        return path;
    }
    case RoadIcon::localShipping:
        path.addRoundedRect(QRectF(2, 6, 12, 10), 1.5, 1.5);
        path.addPath(glyph::pathThrough({{14, 9}, {18.5, 9}, {22, 13}, {22, 16}, {14, 16}}, true));
        path.addEllipse(QPointF(6.5, 17.5), 2.3, 2.3);
        path.addEllipse(QPointF(17.5, 17.5), 2.3, 2.3);
        // Winding fill keeps the wheels and cab solid where they overlap the body. Under
        // QPainterPath's default odd-even rule the overlaps would come out hollow.
        path.setFillRule(Qt::WindingFill);
        return path;
    case RoadIcon::personAdd: {
        path.addEllipse(QPointF(9, 8), 4, 4);
        path.moveTo(2, 20);
        path.cubicTo(2, 15, 5, 13.5, 9, 13.5);
        path.cubicTo(13, 13.5, 16, 15, 16, 20);
        path.closeSubpath();
        QPainterPath plus;
        plus.moveTo(19.5, 7);
        plus.lineTo(19.5, 13);
        plus.moveTo(16.5, 10);
        plus.lineTo(22.5, 10);
        path.addPath(stroked(plus, 2.0));
        // The same reason as for the truck: the head, body and plus sign stay solid where they
        // meet.
        path.setFillRule(Qt::WindingFill);
        return path;
    }
    case RoadIcon::share: {
        path = stroked(glyph::pathThrough({{17.5, 5.5}, {6.5, 12}, {17.5, 18.5}}), 1.8);
        path.addEllipse(QPointF(17.5, 5.5), 3, 3);
        path.addEllipse(QPointF(6.5, 12), 3, 3);
        path.addEllipse(QPointF(17.5, 18.5), 3, 3);
        path.setFillRule(Qt::WindingFill);
        return path;
    }
    case RoadIcon::chevronRight:
        return stroked(glyph::pathThrough({{9, 6}, {15, 12}, {9, 18}}), 2.2);
    case RoadIcon::twoGis: {
        path.addRoundedRect(QRectF(2.5, 2.5, 19, 19), 5, 5);
        // The rounded tile minus the pin leaves the pin as a see-through cut-out.
        return path.subtracted(pin());
    }
    case RoadIcon::route: {
        QPainterPath road;
        road.moveTo(6, 21);
        road.cubicTo(6, 13, 18, 11, 18, 3);
        path = stroked(road, 2.2);
        path.addEllipse(QPointF(6, 21), 2.5, 2.5);
        path.addEllipse(QPointF(18, 3), 2.5, 2.5);
        path.setFillRule(Qt::WindingFill);
        return path;
    }
    default:
        // Any icon without its own case gets the pin.
        return pin();
    }
}

}  // namespace

QString roadIconName(RoadIcon icon) {
    return QString::fromLatin1(info(icon).name);
}

void paintRoadIcon(QPainter& painter, RoadIcon icon, const QRectF& box, const QColor& color) {
    // The icon is kept square, sized by the shorter side and centred. A 40 x 24 box gives side 24
    // and a square from x = centre - 12 to x = centre + 12.
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // save/restore wraps all the font, pen, brush and transform changes below, so the caller's
    // painter comes back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const IconInfo i = info(icon);
    if (i.symbol != 0) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // Font merging is switched off, so Qt will not substitute another font when DejaVu Sans
        // lacks the symbol.
        font.setStyleStrategy(QFont::NoFontMerging);
        // The glyph is 86% of the side, at least 1 pixel. Side 24 gives 20 px, since 20.64 is
        // truncated.
        font.setPixelSize(std::max(1, static_cast<int>(side * 0.86)));
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(square, Qt::AlignCenter, QString::fromUcs4(&i.symbol, 1));
    } else {
        painter.translate(square.topLeft());
        // Moving the origin to the square's corner and scaling by side / 24 maps the 24 x 24 grid
        // onto the square. A 48 px side gives a scale of 2.
        painter.scale(side / 24.0, side / 24.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(shape(icon));
    }
    painter.restore();
}

// The lambda holds the icon by value, so the QIcon can repaint it at each requested size long
// after this call returns.
QIcon roadIcon(RoadIcon icon, const QColor& color) {
    return glyph::paintedIcon(
        [icon](QPainter& painter, const QRectF& box, const QColor& tint) { paintRoadIcon(painter, icon, box, tint); },
        color, 0.4);
}

}  // namespace korvanta
