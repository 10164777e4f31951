/*
 * Maps each profile menu kind to its name, its resource path and its icon. profileMenuIcon first
 * asks profileMenuIconAsset: the five kinds with an asset get a QIcon driven by TintedSvgEngine,
 * which renders the SVG each time it paints and recolours it, and the other seven come from
 * lineIcon in the same colour. profileMenuIconKindText and profileMenuIconAsset both build on
 * profileMenuIconKindName, so the resource file names follow the enumerator spellings.
 */
#include "features/profile/presentation/widgets/profile_menu_icon.h"

#include "shared/widgets/glyph_icons.h"
#include "shared/widgets/line_icons.h"

#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace korvanta {

namespace {

// Draws an SVG asset and paints its shape over in one colour.
class TintedSvgEngine : public VectorIconEngine {
public:
    TintedSvgEngine(QString asset, QColor color) : asset_(std::move(asset)), color_(std::move(color)) {}
    // The SVG is loaded and rendered afresh on every paint, so any size or pixel ratio is drawn
    // sharp.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QSvgRenderer renderer(asset_);
        // An unreadable asset or an empty rect paints nothing, which leaves a blank icon of the
        // requested size.
        if (!renderer.isValid() || rect.isEmpty()) {
            return;
        }
        // The image is sized in device pixels with its ratio set, so the inner painter still works
        // in logical units: a 24x24 rect at ratio 2 gives a 48x48 image.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage shape(rect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(dpr);
        shape.fill(Qt::transparent);
        {
            QPainter inner(&shape);
            inner.setRenderHint(QPainter::Antialiasing);
            renderer.render(&inner, QRectF(0, 0, rect.width(), rect.height()));
            // SourceIn keeps only the pixels the SVG covered and replaces their colour with the
            // tint, keeping each pixel's alpha, so antialiased edges stay soft.
            inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor color = color_;
            if (mode == QIcon::Disabled) {
                // A disabled icon is faded: an opaque colour drops to alpha 0.4, and one at 0.5
                // drops to 0.2.
                color.setAlphaF(color.alphaF() * 0.4);
            }
            inner.fillRect(QRectF(0, 0, rect.width(), rect.height()), color);
        }
        // The inner painter's scope has ended by here, so the image is complete before it is
        // drawn.
        painter->drawImage(rect, shape);
    }
    // QIcon copies its engine when it detaches; the copy needs only the asset path and the colour.
    QIconEngine* clone() const override { return new TintedSvgEngine(asset_, color_); }

private:
    QString asset_;
    QColor color_;
};

}  // namespace

QString profileMenuIconKindName(ProfileMenuIconKind kind) {
    switch (kind) {
    case ProfileMenuIconKind::posts: return QStringLiteral("posts");
    case ProfileMenuIconKind::saved: return QStringLiteral("saved");
    case ProfileMenuIconKind::badges: return QStringLiteral("badges");
    case ProfileMenuIconKind::loyalty: return QStringLiteral("loyalty");
    case ProfileMenuIconKind::road: return QStringLiteral("road");
    case ProfileMenuIconKind::parts: return QStringLiteral("parts");
    case ProfileMenuIconKind::obd: return QStringLiteral("obd");
    case ProfileMenuIconKind::vehicle: return QStringLiteral("vehicle");
    case ProfileMenuIconKind::notifications: return QStringLiteral("notifications");
    case ProfileMenuIconKind::mapCountry: return QStringLiteral("mapCountry");
    case ProfileMenuIconKind::settings: return QStringLiteral("settings");
    case ProfileMenuIconKind::admin: return QStringLiteral("admin");
    }
    // Reached only for a value that no case names.
    return {};
}

QString profileMenuIconKindText(ProfileMenuIconKind kind) {
    return QStringLiteral("ProfileMenuIconKind.") + profileMenuIconKindName(kind);
}

QString profileMenuIconAsset(ProfileMenuIconKind kind) {
    switch (kind) {
    case ProfileMenuIconKind::loyalty:
    case ProfileMenuIconKind::road:
    case ProfileMenuIconKind::parts:
    case ProfileMenuIconKind::obd:
    case ProfileMenuIconKind::vehicle:
        // For example, road gives ":/assets/icons/profile_road.svg".
        return QStringLiteral(":/assets/icons/profile_") + profileMenuIconKindName(kind) + QStringLiteral(".svg");
    default:
        return {};
    }
}

QIcon profileMenuIcon(ProfileMenuIconKind kind, const QColor& color) {
    const QString asset = profileMenuIconAsset(kind);
    if (!asset.isEmpty()) {
        return QIcon(new TintedSvgEngine(asset, color));
    }
    // Kinds with an asset have already returned, so only the seven outlined kinds are mapped here.
    switch (kind) {
    case ProfileMenuIconKind::posts: return lineIcon(LineIcon::article, color);
    case ProfileMenuIconKind::saved: return lineIcon(LineIcon::bookmark, color);
    case ProfileMenuIconKind::badges: return lineIcon(LineIcon::trophy, color);
    case ProfileMenuIconKind::notifications: return lineIcon(LineIcon::bell, color);
    case ProfileMenuIconKind::mapCountry: return lineIcon(LineIcon::globe, color);
    case ProfileMenuIconKind::settings: return lineIcon(LineIcon::gear, color);
    case ProfileMenuIconKind::admin: return lineIcon(LineIcon::adminShield, color);
    default: return QIcon();
    }
}

}  // namespace korvanta
