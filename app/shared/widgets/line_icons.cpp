/*
 * Turns each LineIcon into a small SVG document and renders it through QSvgRenderer, either on
 * every paint of a QIcon engine or once into a pixmap. Each body is a fragment of shapes on a
 * 24-unit viewBox. lineIconSvg wraps it in a root element that supplies the stroke colour, width,
 * caps and opacity, so a body only spells out geometry and the few fills it needs. The colour's
 * alpha travels as the root opacity rather than in the colour string.
 */
#include "shared/widgets/line_icons.h"

#include "shared/widgets/glyph_icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace korvanta {

namespace {

// The body of each drawing: strokes on a 24-unit grid; "F" fills with the colour.
const char* body(LineIcon icon) {
    // There is one case per enumerator. Shapes without a fill attribute inherit the root's fill of
    // none and are only stroked.
    switch (icon) {
    case LineIcon::article:
        return R"(<rect x="4" y="3" width="16" height="18" rx="2"/><path d="M8 8h8M8 12h8M8 16h5"/>)";
    case LineIcon::bookmark:
        return R"(<path d="M6 3h12v18l-6-4-6 4z"/>)";
    case LineIcon::trophy:
        // A body may hold several elements; each is stroked with the root's settings.
        return R"(<path d="M8 4h8v5a4 4 0 0 1-8 0z"/><path d="M8 6H5a3 3 0 0 0 3 4M16 6h3a3 3 0 0 1-3 4"/><path d="M12 13v4M8 20h8M9.5 17h5"/>)";
    case LineIcon::bell:
        return R"(<path d="M6 17V11a6 6 0 0 1 12 0v6l1.5 2h-15z"/><path d="M10 21h4"/>)";
    case LineIcon::bellRinging:
        return R"(<path d="M7 17V11a5 5 0 0 1 10 0v6l1.5 2h-13z"/><path d="M10.5 21h3M3 9a8 8 0 0 1 2.5-5M21 9a8 8 0 0 0-2.5-5"/>)";
    case LineIcon::globe:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18"/>)";
    case LineIcon::gear:
        return R"(<circle cx="12" cy="12" r="3"/><path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1"/><circle cx="12" cy="12" r="6.5"/>)";
    case LineIcon::adminShield:
        return R"(<path d="M12 3l7 3v5c0 5-3 8.5-7 10-4-1.5-7-5-7-10V6z"/><circle cx="12" cy="10" r="2.2"/><path d="M8.5 16a4 4 0 0 1 7 0"/>)";
    case LineIcon::copy:
        return R"(<rect x="8" y="8" width="12" height="13" rx="2"/><path d="M16 8V5a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h2"/>)";
    case LineIcon::pencil:
        return R"(<path d="M4 20l1-4L16 5l3 3L8 19z"/><path d="M14 7l3 3"/>)";
    case LineIcon::star:
        // Shapes marked fill C are filled in the icon colour. lineIconSvg also sets their stroke
        // to none, so a filled shape is not grown at its edge by half the 1.8-unit stroke, which
        // is 0.9 units.
        return R"(<path fill="C" d="M12 3l2.7 5.6 6.1.8-4.5 4.2 1.1 6.1L12 16.8 6.6 19.7l1.1-6.1-4.5-4.2 6.1-.8z"/>)";
    case LineIcon::flame:
        return R"(<path d="M12 21c-4 0-6.5-2.7-6.5-6.3 0-3.4 2.6-5.4 3.6-8.7 1.7 1.4 2.3 3 2.3 4.5 1.2-.6 2-2.1 2-3.7 2.6 2 4.1 4.8 4.1 7.9 0 3.6-2.5 6.3-5.5 6.3z"/>)";
    case LineIcon::cloudOff:
        return R"(<path d="M7 18h10a4 4 0 0 0 1-7.9A6 6 0 0 0 8.2 8 4.5 4.5 0 0 0 7 18z"/><path d="M3 3l18 18"/>)";
    case LineIcon::person:
        return R"(<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/>)";
    case LineIcon::atSign:
        return R"(<circle cx="12" cy="12" r="3.5"/><path d="M15.5 12v1.5a2.5 2.5 0 0 0 5 0V12a8.5 8.5 0 1 0-3.5 6.9"/>)";
    case LineIcon::info:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5v.5"/>)";
    case LineIcon::camera:
        return R"(<path d="M3 8h4l2-3h6l2 3h4v12H3z"/><circle cx="12" cy="13" r="4"/>)";
    case LineIcon::chat:
        return R"(<path d="M4 5h16v11H9l-5 4z"/>)";
    case LineIcon::forum:
        return R"(<path d="M3 4h12v8H7l-4 3z"/><path d="M9 15h7l4 3V8h-2"/>)";
    case LineIcon::location:
        return R"(<path d="M12 21s-7-6.5-7-12a7 7 0 0 1 14 0c0 5.5-7 12-7 12z"/><circle cx="12" cy="9" r="2.5"/>)";
    case LineIcon::contacts:
        return R"(<rect x="4" y="3" width="16" height="18" rx="2"/><circle cx="12" cy="10" r="3"/><path d="M7.5 17a5 5 0 0 1 9 0M2 7h2M2 12h2M2 17h2"/>)";
    case LineIcon::microphone:
        return R"(<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21"/>)";
    case LineIcon::bluetooth:
        return R"(<path d="M7 7l10 10-5 4V3l5 4L7 17"/>)";
    case LineIcon::car:
        return R"(<path d="M4 16v-4l2-5h12l2 5v4z"/><path d="M4 12h16"/><circle cx="7.5" cy="17" r="1.8"/><circle cx="16.5" cy="17" r="1.8"/>)";
    case LineIcon::musicNote:
        return R"(<path d="M9 18V5l10-2v13"/><circle cx="6.5" cy="18" r="2.5"/><circle cx="16.5" cy="16" r="2.5"/>)";
    case LineIcon::radar:
        // One body can mix both: the rings and the sweep line are stroked, while only the centre
        // dot is filled.
        return R"(<circle cx="12" cy="12" r="9"/><circle cx="12" cy="12" r="5"/><path d="M12 12l6-6"/><circle fill="C" cx="12" cy="12" r="1.2"/>)";
    case LineIcon::ruler:
        return R"(<rect x="2.5" y="8" width="19" height="8" rx="1.5"/><path d="M6 8v3M9.5 8v4M13 8v3M16.5 8v4"/>)";
    case LineIcon::map:
        return R"(<path d="M3 6l6-2 6 2 6-2v14l-6 2-6-2-6 2z"/><path d="M9 4v14M15 6v14"/>)";
    case LineIcon::bin:
        return R"(<path d="M4 7h16M9 7V4h6v3M6 7l1 14h10l1-14"/><path d="M10 11v6M14 11v6"/>)";
    case LineIcon::send:
        return R"(<path d="M3 20l18-8L3 4l2.5 8z"/><path d="M5.5 12H12"/>)";
    case LineIcon::play:
        return R"(<path fill="C" d="M8 5l11 7-11 7z"/>)";
    case LineIcon::pause:
        // Both bars are subpaths of one path, so the single marker fills both.
        return R"(<path fill="C" d="M7 5h3.5v14H7zM13.5 5H17v14h-3.5z"/>)";
    case LineIcon::supportAgent:
        return R"(<path d="M5 13v-2a7 7 0 0 1 14 0v2"/><rect x="3" y="12" width="4" height="6" rx="1.5"/><rect x="17" y="12" width="4" height="6" rx="1.5"/><path d="M19 18c0 2-2 3-5 3h-2"/>)";
    case LineIcon::document:
        return R"(<path d="M6 3h8l4 4v14H6z"/><path d="M14 3v4h4M9 12h6M9 16h6"/>)";
    case LineIcon::privacy:
        return R"(<path d="M12 3l7 3v5c0 5-3 8.5-7 10-4-1.5-7-5-7-10V6z"/><rect x="9.5" y="10.5" width="5" height="4.5" rx="1"/><path d="M10.5 10.5V9a1.5 1.5 0 0 1 3 0v1.5"/>)";
    case LineIcon::gavel:
        return R"(<path d="M13 4l6 6M10 7l6 6M11.5 5.5l6 6-2 2-6-6z"/><path d="M11 12l-7 7M3 21h9"/>)";
    case LineIcon::receipt:
        return R"(<path d="M6 3h12v18l-2-1.5L14 21l-2-1.5L10 21l-2-1.5L6 21z"/><path d="M9 8h6M9 12h6M9 16h3"/>)";
    case LineIcon::bank:
        return R"(<path d="M3 9l9-5 9 5z"/><path d="M5 10v7M9.5 10v7M14.5 10v7M19 10v7M3 20h18"/>)";
    case LineIcon::exit:
        return R"(<path d="M14 4H5v16h9"/><path d="M10 12h11M17 8l4 4-4 4"/>)";
    case LineIcon::check:
        return R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)";
    case LineIcon::checkCircle:
        // The check carries its own stroke so that it stays visible on the disc, which is filled
        // in the icon colour. lineIconSvg rewrites that stroke marker to a six-digit colour.
        return R"(<circle fill="C" cx="12" cy="12" r="10"/><path stroke="#FF0D0D0D" d="M7.5 12.5l3 3 6-6.5"/>)";
    case LineIcon::sparkle:
        return R"(<path d="M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z"/><path d="M18.5 16l.7 2 2 .7-2 .7-.7 2-.7-2-2-.7 2-.7z"/>)";
    case LineIcon::distance:
        return R"(<circle cx="6" cy="6" r="2.5"/><circle cx="18" cy="18" r="2.5"/><path d="M8.5 6H15a3 3 0 0 1 0 6H9a3 3 0 0 0 0 6h6.5"/>)";
    case LineIcon::chevronRight:
        return R"(<path d="M9 5l7 7-7 7"/>)";
    case LineIcon::addLocation:
        return R"(<path d="M12 21s-7-6.5-7-12a7 7 0 0 1 14 0c0 5.5-7 12-7 12z"/><path d="M12 6v6M9 9h6"/>)";
    case LineIcon::share:
        return R"(<circle cx="18" cy="5.5" r="2.5"/><circle cx="6" cy="12" r="2.5"/><circle cx="18" cy="18.5" r="2.5"/><path d="M8.2 10.8l7.6-4M8.2 13.2l7.6 4"/>)";
    case LineIcon::timer:
        return R"(<circle cx="12" cy="13.5" r="7.5"/><path d="M12 13.5V9.5M9.5 2.5h5"/>)";
    case LineIcon::download:
        return R"(<path d="M12 4v11M7 10.5l5 5 5-5M5 20h14"/>)";
    case LineIcon::downloadOffline:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v8M8.5 11.5l3.5 3.5 3.5-3.5M8 17.5h8"/>)";
    case LineIcon::openInNew:
        return R"(<path d="M19 14v6H4V5h6"/><path d="M14 4h6v6M20 4l-9 9"/>)";
    case LineIcon::close:
        return R"(<path d="M6 6l12 12M18 6L6 18"/>)";
    case LineIcon::ribbon:
        return R"(<circle cx="12" cy="9" r="6"/><path d="M8.5 14l-2 7 5.5-3 5.5 3-2-7"/>)";
    case LineIcon::medal:
        return R"(<path d="M7 3h4l2 5M17 3h-4l-1.5 3.5"/><circle cx="12" cy="15" r="6"/><path d="M12 12l.9 1.9 2.1.3-1.5 1.4.4 2.1-1.9-1-1.9 1 .4-2.1-1.5-1.4 2.1-.3z"/>)";
    case LineIcon::storefront:
        return R"(<path d="M3 9l2-5h14l2 5z"/><path d="M3 9a3 3 0 0 0 6 0 3 3 0 0 0 6 0 3 3 0 0 0 6 0M5 11v9h14v-9"/><path d="M10 20v-5h4v5"/>)";
    case LineIcon::verified:
        return R"(<path d="M12 2.5l2.5 1.8 3 .1.9 2.9 2.4 1.8-.9 2.9.9 2.9-2.4 1.8-.9 2.9-3 .1L12 21.5l-2.5-1.8-3-.1-.9-2.9-2.4-1.8.9-2.9-.9-2.9 2.4-1.8.9-2.9 3-.1z"/><path d="M8.5 12l2.5 2.5 4.5-5"/>)";
    case LineIcon::chip:
        return R"(<rect x="6" y="6" width="12" height="12" rx="1.5"/><rect x="9.5" y="9.5" width="5" height="5"/><path d="M9 3v3M15 3v3M9 18v3M15 18v3M3 9h3M3 15h3M18 9h3M18 15h3"/>)";
    case LineIcon::back:
        return R"(<path d="M20 12H5M11 5l-7 7 7 7"/>)";
    }
    // Reached only for a value outside the enumerators; the SVG then holds no shapes.
    return "";
}

// Keeps only the icon and colour, and builds a fresh SVG and renderer on each paint, so nothing is
// cached between sizes or modes.
class LineIconEngine : public VectorIconEngine {
public:
    LineIconEngine(LineIcon icon, QColor color) : icon_(icon), color_(std::move(color)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = color_;
        if (mode == QIcon::Disabled) {
            // A disabled icon keeps 40 percent of its colour's alpha: opaque white becomes opacity
            // 0.400 in the SVG.
            color.setAlphaF(color.alphaF() * 0.4);
        }
        QSvgRenderer renderer(lineIconSvg(icon_, color));
        // The renderer scales the 24-unit viewBox to the rect Qt asks for, so the icon is drawn at
        // that size rather than scaled as a bitmap.
        renderer.render(painter, QRectF(rect));
    }
    // Each copy of the icon gets its own engine with the same icon and colour.
    QIconEngine* clone() const override { return new LineIconEngine(icon_, color_); }

private:
    LineIcon icon_;
    QColor color_;
};

}  // namespace

QByteArray lineIconSvg(LineIcon icon, const QColor& color) {
    // HexRgb drops the alpha. White at alpha 128 therefore yields #ffffff here and 0.502 as the
    // opacity below, with three decimals.
    const QByteArray rgb = color.name(QColor::HexRgb).toLatin1();
    const QByteArray opacity = QByteArray::number(color.alphaF(), 'f', 3);
    QByteArray drawing(body(icon));
    drawing.replace("fill=\"C\"", "fill=\"" + rgb + "\" stroke=\"none\"");
    // The marker is rewritten to a six-digit colour, which SVG reads as plain RGB.
    drawing.replace("stroke=\"#FF0D0D0D\"", "stroke=\"#0D0D0D\"");
    // The root sets a fill of none, the colour as the stroke, a 1.8 stroke width, and round caps
    // and joins. Every body inherits these unless it overrides them.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"" + rgb +
           "\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\" opacity=\"" + opacity + "\">" +
           drawing + "</svg>";
}

QIcon lineIcon(LineIcon icon, const QColor& color) {
    return QIcon(new LineIconEngine(icon, color));
}

QPixmap lineIconPixmap(LineIcon icon, const QColor& color, int size, qreal devicePixelRatio) {
    // The buffer is size times the device pixel ratio in device pixels, so 24 at 2.0 gives 48x48.
    // Drawing below stays in logical units because the ratio is set on the pixmap.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap holds undefined contents, so it is cleared to transparent first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(lineIconSvg(icon, color));
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

}  // namespace korvanta
