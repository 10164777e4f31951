// Glyph icons drawn with vector paths: the badge symbols of the user avatar and the symbols
// of the feature pages. Drawn rather than shipped as images so they stay crisp at any size
// and take any colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QRectF>
#include <QString>

class QPainter;

namespace korvanta {

enum class Glyph {
    trophy,
    bolt,
    flame,
    verified,
    premium,
    arrowBack,
    creditCard,
    membershipCard,
    speedometer,
    garage,
    bluetoothConnected,
    route,
    buildCircle,
};

// The glyph's name ("trophy", "bolt", ...), for tests and logs.
QString glyphName(Glyph glyph);

// Paints glyph filling box (square glyphs are centred in it) in color.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);

// The base of icon engines that draw with vectors: every pixmap is drawn afresh through the
// engine's own paint() on a transparent ground, so the icon stays sharp at any size.
class VectorIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;

protected:
    // Saves `painter` and sets it up to draw in a 24-unit square centred in `rect`, antialiased,
    // with a 2-unit round pen of `color` (faded when disabled) and no brush. The caller restores.
    static void beginOutlineGlyph(QPainter* painter, const QRect& rect, QIcon::Mode mode, QColor color);
};

// The glyph as an icon that renders sharply at every size.
QIcon glyphIcon(Glyph glyph, const QColor& color);

}  // namespace korvanta
