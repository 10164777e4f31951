/*
 * Builds each glyph as a filled QPainterPath on a 24 x 24 grid. Lines are first turned into filled
 * bands by a round-capped stroker, then the parts are combined by union, subtraction or a
 * winding-fill simplify, and pathOf picks the builder for a Glyph. paintGlyph scales the resulting
 * path into the largest square centred in a box and fills it. GlyphIconEngine wraps this as a
 * QIcon engine, and VectorIconEngine renders each requested pixmap by calling the engine's paint
 * on a transparent pixmap.
 */
#include "shared/widgets/glyph_icons.h"

#include "shared/widgets/painter_paths.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvanta {

namespace {

constexpr double kPi = std::numbers::pi;

// Glyphs are designed on a 24 x 24 grid.
QPainterPath outlineOf(const QPainterPath& path, double width) {
    // Turns a line path into a filled band `width` units wide with round caps and joins, so
    // strokes can be filled with one brush and combined with solid shapes.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// One outline from overlapping parts: overlaps count as inside, not as holes.
QPainterPath merged(QPainterPath path) {
    // Winding fill makes overlapping subpaths count as inside; simplified() then rebuilds them as
    // one outline without overlaps, so filling it covers each overlap once instead of leaving
    // holes.
    path.setFillRule(Qt::WindingFill);
    return path.simplified();
}

QPainterPath star(QPointF centre, double outer, double inner) {
    QList<QPointF> corners;
    // Ten corners that alternate between the outer and inner radius, 36 degrees apart. They start
    // at -90 degrees, which with y pointing down puts the first outer tip straight above the
    // centre.
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = -kPi / 2 + i * kPi / 5;
        corners.append(QPointF(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a)));
    }
    return polygonPath(corners);
}

QPainterPath trophy() {
    // The cup: a straight top and right side, then two curves meeting at its bottom point (12,
    // 14.5); closeSubpath adds the left side back to the start.
    QPainterPath cup = polylinePath({{6.5, 3.5}, {17.5, 3.5}, {17.5, 8.5}});
    cup.cubicTo(17.5, 12.0, 15.0, 14.5, 12.0, 14.5);
    cup.cubicTo(9.0, 14.5, 6.5, 12.0, 6.5, 8.5);
    cup.closeSubpath();
    QPainterPath handles;
    handles.moveTo(6.5, 5.5);
    handles.cubicTo(3.0, 5.5, 3.0, 10.5, 7.2, 10.8);
    handles.moveTo(17.5, 5.5);
    handles.cubicTo(21.0, 5.5, 21.0, 10.5, 16.8, 10.8);
    QPainterPath path = cup;
    // The handles are open curves, so they are stroked into 1.8-unit bands before being added. The
    // stem and base are plain rectangles, and merged() unites every part into one outline.
    path.addPath(outlineOf(handles, 1.8));
    path.addRect(QRectF(10.8, 14.0, 2.4, 4.0));
    path.addRoundedRect(QRectF(7.0, 18.0, 10.0, 2.8), 1.0, 1.0);
    return merged(path);
}

QPainterPath bolt() {
    // A single six-corner polygon, already one outline, so it needs no merge.
    return polygonPath({{13.5, 2.0}, {5.0, 13.5}, {11.0, 13.5}, {9.5, 22.0}, {19.0, 10.0}, {13.0, 10.0}});
}

QPainterPath flame() {
    QPainterPath path;
    // The outline runs from the bottom point up the left side to the main tip at (9.5, 2), dips to
    // (14.6, 10), rises to a second tip at (16.4, 7.2) and returns down the right side.
    path.moveTo(12.0, 22.0);
    path.cubicTo(7.5, 22.0, 4.5, 18.8, 4.8, 14.6);
    path.cubicTo(5.1, 10.8, 8.2, 8.6, 9.4, 5.6);
    path.cubicTo(9.8, 4.6, 9.8, 3.2, 9.5, 2.0);
    path.cubicTo(13.0, 3.6, 15.0, 6.6, 14.6, 10.0);
    path.cubicTo(15.6, 9.4, 16.2, 8.4, 16.4, 7.2);
    path.cubicTo(18.4, 9.4, 19.4, 12.2, 19.2, 14.8);
    path.cubicTo(18.9, 18.9, 16.0, 22.0, 12.0, 22.0);
    path.closeSubpath();
    // The inner tongue of the flame, cut out.
    QPainterPath inner;
    inner.moveTo(12.0, 20.0);
    inner.cubicTo(9.8, 20.0, 8.6, 18.4, 8.8, 16.6);
    inner.cubicTo(9.0, 14.8, 10.6, 13.8, 11.6, 12.0);
    inner.cubicTo(13.4, 13.4, 15.4, 15.0, 15.2, 17.0);
    inner.cubicTo(15.0, 18.8, 13.8, 20.0, 12.0, 20.0);
    inner.closeSubpath();
    // Subtracting leaves a real hole where the tongue is, so whatever lies under the icon shows
    // through.
    return path.subtracted(inner);
}

QPainterPath verified() {
    QList<QPointF> edge;
    // 96 steps give 97 points: the last point repeats the first angle, so the polygon closes on
    // itself.
    const int points = 96;
    for (int i = 0; i <= points; ++i) {
        const double a = 2 * kPi * i / points;
        // The radius swings between 10.5 and 7.9 eight times around the circle, which gives the
        // scalloped seal; for example a = 0 gives 9.2 + 1.3 = 10.5, and a = π/8 gives 9.2 − 1.3 =
        // 7.9.
        const double r = 9.2 + 1.3 * std::cos(8 * a);
        edge.append(QPointF(12.0 + r * std::cos(a), 12.0 + r * std::sin(a)));
    }
    const QPainterPath tick = polylinePath({{8.0, 12.3}, {10.8, 15.1}, {16.2, 9.4}});
    // The tick is stroked to 2.2 units and cut out of the seal, so it shows in the colour beneath
    // the icon.
    return polygonPath(edge).subtracted(outlineOf(tick, 2.2));
}

QPainterPath premium() {
    const QPainterPath tails = polygonPath({{8.2, 14.0}, {7.0, 22.0}, {12.0, 19.8}, {17.0, 22.0}, {15.8, 14.0}});
    QPainterPath medal;
    medal.addEllipse(QPointF(12.0, 9.5), 7.0, 7.0);
    QPainterPath path = tails.united(medal);
    QPainterPath ring;
    ring.addEllipse(QPointF(12.0, 9.5), 5.2, 5.2);
    // Cutting a radius-5.2 disc out of the radius-7 medal leaves a 1.8-unit ring. The star, whose
    // outer radius is 3.6, is then added back inside the hole.
    path = path.subtracted(ring);
    return path.united(star(QPointF(12.0, 9.8), 3.6, 1.6));
}

QPainterPath arrowBack() {
    // The shaft and the head are two open polylines in one path, stroked together into a single
    // 2.2-unit band.
    QPainterPath path = polylinePath({{19.5, 12.0}, {5.5, 12.0}});
    addPolyline(path, {{11.5, 5.5}, {5.0, 12.0}, {11.5, 18.5}});
    return outlineOf(path, 2.2);
}

QPainterPath creditCard() {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(3.0, 5.5, 18.0, 13.0), 2.2, 2.2);
    // The card's rounded outline becomes a 1.8-unit frame; the stripe across it and the small bar
    // below are solid fills added inside the frame.
    QPainterPath path = outlineOf(outline, 1.8);
    path.addRect(QRectF(3.5, 8.6, 17.0, 2.4));
    path.addRoundedRect(QRectF(6.0, 14.2, 5.0, 1.8), 0.9, 0.9);
    return merged(path);
}

QPainterPath membershipCard() {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(3.0, 4.5, 18.0, 15.0), 2.2, 2.2);
    // Same frame as creditCard but taller, with two stroked text lines and a small star in the
    // lower right.
    QPainterPath path = outlineOf(outline, 1.8);
    QPainterPath lines = polylinePath({{6.5, 9.0}, {17.5, 9.0}});
    addPolyline(lines, {{6.5, 12.0}, {13.0, 12.0}});
    path.addPath(outlineOf(lines, 1.6));
    path.addPath(star(QPointF(16.0, 15.4), 2.4, 1.1));
    return merged(path);
}

QPainterPath speedometer() {
    QPainterPath arc;
    // arcMoveTo moves to the 200-degree point without drawing. The -220 sweep then runs clockwise
    // over the top to -20 degrees, leaving an open gauge with a 140-degree gap at the bottom.
    arc.arcMoveTo(QRectF(3.0, 4.0, 18.0, 18.0), 200);
    arc.arcTo(QRectF(3.0, 4.0, 18.0, 18.0), 200, -220);
    QPainterPath path = outlineOf(arc, 1.8);
    // The needle starts at the arc rectangle's centre (12, 13), where the round hub is also drawn.
    path.addPath(outlineOf(polylinePath({{12.0, 13.0}, {16.0, 8.6}}), 2.0));
    path.addEllipse(QPointF(12.0, 13.0), 1.9, 1.9);
    return merged(path);
}

QPainterPath garage() {
    // The house is an open polyline with no floor line, stroked as one band; the three lines below
    // the roof are stroked at 1.6 units.
    const QPainterPath house = polylinePath({{3.5, 20.5}, {3.5, 9.0}, {12.0, 3.8}, {20.5, 9.0}, {20.5, 20.5}});
    QPainterPath path = outlineOf(house, 1.8);
    QPainterPath door;
    for (double y : {12.5, 15.5, 18.5}) {
        addPolyline(door, {{7.5, y}, {16.5, y}});
    }
    path.addPath(outlineOf(door, 1.6));
    return merged(path);
}

QPainterPath bluetoothConnected() {
    const QPainterPath rune =
        polylinePath({{7.5, 7.5}, {16.0, 15.5}, {12.0, 19.5}, {12.0, 4.5}, {16.0, 8.5}, {7.5, 16.5}});
    QPainterPath path = outlineOf(rune, 1.8);
    path.addEllipse(QPointF(4.5, 12.0), 1.3, 1.3);
    path.addEllipse(QPointF(19.5, 12.0), 1.3, 1.3);
    return path;
}

QPainterPath route() {
    QPainterPath road;
    road.moveTo(6.0, 17.5);
    // Two curves make an S from the lower-left end to the top. The end circles are stroked into
    // rings rather than filled as solid dots.
    road.cubicTo(6.0, 13.0, 18.0, 15.0, 18.0, 10.5);
    road.cubicTo(18.0, 8.5, 15.0, 7.0, 12.0, 7.0);
    QPainterPath path = outlineOf(road, 1.8);
    QPainterPath ends;
    ends.addEllipse(QPointF(6.0, 18.5), 2.6, 2.6);
    ends.addEllipse(QPointF(9.2, 7.0), 2.6, 2.6);
    path.addPath(outlineOf(ends, 1.8));
    return merged(path);
}

QPainterPath buildCircle() {
    QPainterPath circle;
    circle.addEllipse(QPointF(12.0, 12.0), 9.0, 9.0);
    QPainterPath path = outlineOf(circle, 1.8);
    // A wrench across the circle.
    path.addPath(outlineOf(polylinePath({{8.4, 15.6}, {13.0, 11.0}}), 2.4));
    QPainterPath head;
    head.addEllipse(QPointF(14.4, 9.6), 3.0, 3.0);
    QPainterPath jaw;
    jaw.addRect(QRectF(14.2, 6.0, 3.6, 3.4));
    // The head is a disc with a square bite taken from its upper right. The subtraction happens
    // before the head is added, so merged() only has to unite it with the handle and the ring.
    path.addPath(head.subtracted(jaw));
    return merged(path);
}

QPainterPath pathOf(Glyph glyph) {
    // There is no default label, so compilers that check enum switches can flag a new Glyph that
    // is missing here. A value outside the enum falls through to the empty path, which paints
    // nothing.
    switch (glyph) {
    case Glyph::trophy:
        return trophy();
    case Glyph::bolt:
        return bolt();
    case Glyph::flame:
        return flame();
    case Glyph::verified:
        return verified();
    case Glyph::premium:
        return premium();
    case Glyph::arrowBack:
        return arrowBack();
    case Glyph::creditCard:
        return creditCard();
    case Glyph::membershipCard:
        return membershipCard();
    case Glyph::speedometer:
        return speedometer();
    case Glyph::garage:
        return garage();
    case Glyph::bluetoothConnected:
        return bluetoothConnected();
    case Glyph::route:
        return route();
    case Glyph::buildCircle:
        return buildCircle();
    }
    return {};
}

class GlyphIconEngine : public VectorIconEngine {
public:
    GlyphIconEngine(Glyph glyph, QColor color) : glyph_(glyph), color_(color) {}

    // Only the mode changes the look: a disabled icon scales its alpha by 0.38, and the on/off
    // state is ignored.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = color_;
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.38f);
        paintGlyph(*painter, glyph_, rect, color);
    }

    // The copy carries the same glyph and colour, so a cloned icon paints the same.
    QIconEngine* clone() const override { return new GlyphIconEngine(glyph_, color_); }

private:
    Glyph glyph_;
    QColor color_;
};

}  // namespace

// Names are lower case with underscores; a value outside the enum gives an empty string.
QString glyphName(Glyph glyph) {
    switch (glyph) {
    case Glyph::trophy:
        return QStringLiteral("trophy");
    case Glyph::bolt:
        return QStringLiteral("bolt");
    case Glyph::flame:
        return QStringLiteral("flame");
    case Glyph::verified:
        return QStringLiteral("verified");
    case Glyph::premium:
        return QStringLiteral("premium");
    case Glyph::arrowBack:
        return QStringLiteral("arrow_back");
    case Glyph::creditCard:
        return QStringLiteral("credit_card");
    case Glyph::membershipCard:
        return QStringLiteral("membership_card");
    case Glyph::speedometer:
        return QStringLiteral("speedometer");
    case Glyph::garage:
        return QStringLiteral("garage");
    case Glyph::bluetoothConnected:
        return QStringLiteral("bluetooth_connected");
    case Glyph::route:
        return QStringLiteral("route");
    case Glyph::buildCircle:
        return QStringLiteral("build_circle");
    }
    return {};
}

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color) {
    // The side is the smaller of width and height. For example, a 40 x 24 box gives side 24 at
    // scale 1, shifted 20 − 12 = 8 from the left to centre it. An empty or negative box paints
    // nothing.
    const double side = std::min(box.width(), box.height());
    if (side <= 0) return;
    // save/restore keeps the translate and scale from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2.0, box.center().y() - side / 2.0);
    painter.scale(side / 24.0, side / 24.0);
    painter.fillPath(pathOf(glyph), color);
    painter.restore();
}

void VectorIconEngine::beginOutlineGlyph(QPainter* painter, const QRect& rect, QIcon::Mode mode, QColor color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double s = std::min(rect.width(), rect.height());
    painter->translate(rect.x() + (rect.width() - s) / 2, rect.y() + (rect.height() - s) / 2);
    painter->scale(s / 24.0, s / 24.0);
    // A disabled outline has its alpha set outright to 0.4, rather than scaled from the colour's
    // own alpha as GlyphIconEngine does.
    if (mode == QIcon::Disabled) color.setAlphaF(0.4);
    painter->setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
}

QPixmap VectorIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    // A new QPixmap's contents are undefined, so it is cleared to transparent before paint() draws
    // over the full size.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

// QIcon takes ownership of the engine it is given.
QIcon glyphIcon(Glyph glyph, const QColor& color) { return QIcon(new GlyphIconEngine(glyph, color)); }

}  // namespace korvanta
