/*
 * Turns the map's clusters and places into tile-map layers: a badge for each cluster of several
 * stations, a brand pin for each single station, road places and parts stores from roadMarkers_,
 * and the user's dot with an accuracy circle. Pins are painted lazily through
 * MarkerContent::cached and kept in hashes keyed by everything they draw, so a rebuild reuses
 * them, and brand visuals are cached per brand or name. setLogos() and setBrandVisuals() empty
 * those caches, because pictures drawn from the old sources would otherwise be reused.
 */
#include "features/map/presentation/widgets/map_canvas.h"

#include "core/theme/palette.h"
#include "shared/models/fuel_status_look.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvanta {

using platform::tilemap::Circle;
using platform::tilemap::CircleLayer;
using platform::tilemap::LatLng;
using platform::tilemap::MapLayer;
using platform::tilemap::Marker;
using platform::tilemap::MarkerContent;
using platform::tilemap::MarkerLayer;

namespace {

// A soft glow: a few widening, fading rings behind a disc.
void paintGlow(QPainter& p, QPointF centre, double radius, QColor color, double blur, double spread) {
    p.setPen(Qt::NoPen);
    const int steps = 5;
    // Drawn from the outermost, faintest ring inwards, each ring's alpha being the colour's alpha
    // × (1 − i/6) / 2.5 at radius + spread + blur × i/5: with 0.45 the rings run from 0.03 outside
    // to 0.15 inside.
    for (int i = steps; i >= 1; --i) {
        QColor c = color;
        c.setAlphaF(color.alphaF() * (1.0 - double(i) / (steps + 1)) / 2.5);
        p.setBrush(c);
        const double r = radius + spread + blur * double(i) / steps;
        p.drawEllipse(centre, r, r);
    }
}

QString pinKey(const MapBrandVisual& visual, const QColor& status, double scale, bool logo) {
    // Label (or logo address), then the two colours and the scale as raw characters: cheap to
    // build and compare.
    QString key = logo ? visual.logoUrl : visual.label;
    // Seven characters follow: 0xFFFF as a separator, the two 16-bit halves of each colour, the
    // scale in hundredths (1.15 gives 115) and L or T; scales that round to the same hundredth
    // share a pin.
    key.reserve(key.size() + 7);
    const QRgb brand = visual.color.rgba();
    const QRgb tail = status.rgba();
    key.append(QChar(0xFFFF));
    key.append(QChar(ushort(brand >> 16)));
    key.append(QChar(ushort(brand & 0xFFFF)));
    key.append(QChar(ushort(tail >> 16)));
    key.append(QChar(ushort(tail & 0xFFFF)));
    key.append(QChar(ushort(std::lround(scale * 100))));
    // The flag keeps the label pin and the logo pin of one visual apart.
    key.append(logo ? u'L' : u'T');
    return key;
}

}  // namespace

MapBrandVisual fallbackBrandVisual(const FuelStation& station) {
    const QString source = (station.brand && !station.brand->trimmed().isEmpty()) ? station.brand->trimmed()
                                                                                  : station.name.trimmed();
    // Neither brand nor name: a fuel-pump label on grey.
    if (source.isEmpty()) {
        return {QStringLiteral("⛽"), {}, QColor(0xFF455A64)};
    }
    static const QList<QColor> palette{QColor(0xFFB71C1C), QColor(0xFF0D47A1), QColor(0xFF1B5E20),
                                       QColor(0xFFE65100), QColor(0xFF4A148C), QColor(0xFF006064),
                                       QColor(0xFF37474F), QColor(0xFF880E4F)};
    const QString key = source.toLower();
    // Equal text, ignoring case, picks the same one of the eight colours.
    const QColor color = palette[int(qHash(key) % size_t(palette.size()))];
    QString label;
    // Initials of the first two words: "Gazprom Neft" gives "GN".
    for (const QString& word : source.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (label.size() >= 2) break;
        label.append(word.at(0).toUpper());
    }
    // A one-word source adds its second character when it is a letter: "Shell" gives "Sh", while
    // "7" stays "7".
    if (label.size() == 1 && source.size() > 1 && source.at(1).isLetter()) {
        label.append(source.at(1).toLower());
    }
    return {label, {}, color};
}

MapCanvas::MapCanvas() : visuals_(fallbackBrandVisual) {}

void MapCanvas::setLogos(std::function<QPixmap(const QString&)> logos) {
    logos_ = std::move(logos);
    // Dropping the pins makes each one look its logo up again on the next build.
    pins_.clear();
}

void MapCanvas::setBrandVisuals(std::function<MapBrandVisual(const FuelStation&)> visuals) {
    // An empty function falls back to the built-in visuals, and both caches are emptied so no pin
    // keeps a visual from the old source.
    visuals_ = visuals ? std::move(visuals) : std::function<MapBrandVisual(const FuelStation&)>(fallbackBrandVisual);
    visualCache_.clear();
    pins_.clear();
}

const MapBrandVisual& MapCanvas::visualFor(const FuelStation& station) {
    // A visual depends only on the brand, or on the name when there is no brand.
    const bool branded = station.brand && !station.brand->trimmed().isEmpty();
    // The prefixes keep a brand and a name with the same text apart; the brand goes into the key
    // untrimmed.
    const QString key = branded ? QStringLiteral("b:") + *station.brand : QStringLiteral("n:") + station.name;
    auto it = visualCache_.find(key);
    if (it == visualCache_.end()) {
        // Past 4096 entries the whole cache is dropped and refilled as stations are drawn again.
        if (visualCache_.size() > 4096) visualCache_.clear();
        it = visualCache_.insert(key, visuals_(station));
    }
    return *it;
}

std::shared_ptr<const MarkerContent> MapCanvas::stationPin(const MapBrandVisual& visual, const QColor& statusColor,
                                                            double s) {
    // The logo once it has loaded; until then, and when it fails, the label.
    const QPixmap logo = visual.logoUrl.isEmpty() || !logos_ ? QPixmap() : logos_(visual.logoUrl);
    const QString key = pinKey(visual, statusColor, s, !logo.isNull());
    if (const auto it = pins_.constFind(key); it != pins_.constEnd()) return *it;
    const QString label = visual.label;
    const QColor brand = visual.color;
    auto content = MarkerContent::cached(QSizeF(28 * s, 40 * s), [label, brand, statusColor, s, logo](QPainter& p, const QSizeF& size) {
        p.setRenderHint(QPainter::Antialiasing);
        // The head is a 24 × s disc at the top of the 28 × 40 × s pin, its centre one pixel below
        // half its diameter.
        const double d = 24 * s;
        const QPointF centre(size.width() / 2, d / 2 + 1);
        QColor glow = brand;
        glow.setAlphaF(0.45);
        paintGlow(p, centre, d / 2, glow, 4 * s, 0.5);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(brand);
        p.drawEllipse(centre, d / 2 - 1, d / 2 - 1);
        if (!logo.isNull()) {
            // The logo fitted into the head, clipped to a circle 3 in from its edge.
            const double inset = 3 * s;
            const QRectF box(centre.x() - d / 2 + inset, centre.y() - d / 2 + inset, d - 2 * inset, d - 2 * inset);
            QSizeF fitted = logo.deviceIndependentSize();
            fitted.scale(box.size(), Qt::KeepAspectRatio);
            const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            p.save();
            QPainterPath clip;
            clip.addEllipse(box);
            p.setClipPath(clip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(target, logo, QRectF(QPointF(0, 0), logo.size()));
            p.restore();
        }
        // The tail, over the head: a triangle pointing down in the status colour.
        const double tw = 12 * s;
        const double th = 16 * s;
        // The tail starts at 20 × s, inside the head, and ends at 36 × s, capped at the pin's
        // height.
        const double top = 20 * s;
        QPainterPath tail;
        tail.moveTo(size.width() / 2 - tw / 2, top);
        tail.lineTo(size.width() / 2 + tw / 2, top);
        tail.lineTo(size.width() / 2, std::min(top + th, size.height()));
        tail.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(statusColor);
        p.drawPath(tail);
        if (!logo.isNull()) return;  // the logo stands for the label
        QFont font;
        // The label size follows the scale only between 0.9 and 1.15: 9 px at 1, 10 at 2, 8 at
        // 0.5, never below 6.
        font.setPixelSize(std::max(6, int(std::lround(9 * std::clamp(s, 0.9, 1.15)))));
        font.setWeight(QFont::ExtraBold);
        p.setFont(font);
        p.setPen(Qt::white);
        const QRectF textBox(centre.x() - d / 2 + 2, centre.y() - d / 2, d - 4, d);
        // Long labels are cut with an ellipsis to the head's width less 2 px on each side.
        const QString shown = QFontMetricsF(font).elidedText(label, Qt::ElideRight, textBox.width());
        p.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, shown);  // plain text
    });
    pins_.insert(key, content);
    return content;
}

std::shared_ptr<const MarkerContent> MapCanvas::clusterBadge(qsizetype count, double c) {
    const QString key = QString::number(count) + QLatin1Char('|') + QString::number(c);
    if (const auto it = badges_.constFind(key); it != badges_.constEnd()) return *it;
    const QString text = QString::number(count);
    auto content = MarkerContent::cached(QSizeF(44 * c, 44 * c), [text, c](QPainter& p, const QSizeF& size) {
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(size.width() / 2, size.height() / 2);
        // A disc of radius 21 × c less 2 inside the 44 × c square, leaving room for the glow and
        // the 2.5 px border.
        const double r = 42 * c / 2;
        const QColor blue(0xFF0E3D78);
        QColor glow = blue;
        glow.setAlphaF(0.4);
        paintGlow(p, centre, r - 2, glow, 3, 0);
        p.setPen(QPen(Qt::white, 2.5));
        p.setBrush(blue);
        p.drawEllipse(centre, r - 2, r - 2);
        QFont font;
        // 12 px at scale 1, following the scale only between 0.9 and 1.25, never below 8.
        font.setPixelSize(std::max(8, int(std::lround(12 * std::clamp(c, 0.9, 1.25)))));
        font.setWeight(QFont::ExtraBold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, text);
    });
    // Badges with large numbers are rare; the cache stays small either way.
    badges_.insert(key, content);
    return content;
}

QList<MapLayer> MapCanvas::buildLayers(const MapCanvasInput& input, const MapCanvasActions& actions) {
    QList<MapLayer> layers;
    const double s = pinScale(input.zoom);
    const double c = clusterScale(input.zoom);

    MarkerLayer stations;
    stations.markers.reserve(input.clusters.size());
    for (const MapCluster& cluster : input.clusters) {
        // With an area set, clusters whose centre lies outside it get no marker.
        if (input.area && !input.area->contains(cluster.center)) continue;
        Marker marker;
        marker.point = cluster.center;
        if (cluster.count() > 1) {
            marker.content = clusterBadge(cluster.count(), c);
            marker.size = QSizeF(44 * c, 44 * c);
            if (actions.clusterTapped) {
                const auto tapped = actions.clusterTapped;
                const LatLng centre = cluster.center;
                // A cluster tap hands back only the cluster's centre.
                marker.onTap = [tapped, centre] { tapped(centre); };
            }
        } else {
            const FuelStation& station = cluster.primary();
            marker.content = stationPin(visualFor(station), fuelStatusColor(station.latestFuelStatus()), s);
            marker.size = QSizeF(28 * s, 40 * s);
            marker.toolTip = station.name;
            if (actions.stationTapped) {
                // The list and the place, not a copy of the station: most markers are never tapped.
                const auto tapped = actions.stationTapped;
                const LatLng centre = cluster.center;
                const std::shared_ptr<const QList<FuelStation>> source = input.clusters.source();
                const qsizetype index = cluster.members.front();
                // Only the first member is passed on a tap; the captured shared list stays alive
                // as long as the marker does.
                marker.onTap = [tapped, source, index, centre] { tapped((*source)[index], centre); };
            }
        }
        stations.markers.append(std::move(marker));
    }
    layers.append(std::move(stations));

    if (!input.roadPois.isEmpty()) layers.append(roadMarkers_.places(input.roadPois, actions.roadPoiTapped));
    if (!input.partsStores.isEmpty()) layers.append(roadMarkers_.partsStores(input.partsStores));

    if (input.userPosition) {
        // The user's dot is built once and reused for every position.
        if (!userMarker_) {
            userMarker_ = MarkerContent::cached(QSizeF(20, 20), [](QPainter& p, const QSizeF& size) {
                p.setRenderHint(QPainter::Antialiasing);
                const QPointF centre(size.width() / 2, size.height() / 2);
                paintGlow(p, centre, 7, QColor::fromRgba(palette::withAlpha(palette::info, 0x80)), 3, 1);
                p.setPen(QPen(Qt::white, 3));
                p.setBrush(QColor::fromRgba(palette::info));
                p.drawEllipse(centre, 7, 7);
            });
        }
        MarkerLayer user;
        Marker marker;
        marker.point = *input.userPosition;
        marker.content = userMarker_;
        marker.size = QSizeF(20, 20);
        user.markers.append(marker);
        layers.append(std::move(user));
        // An accuracy of 1 m or less draws no circle; larger values are clamped to 5..200 m, so 3
        // m shows as 5 and 500 as 200.
        if (input.userAccuracyMeters && *input.userAccuracyMeters > 1) {
            CircleLayer circles;
            Circle circle;
            circle.center = *input.userPosition;
            circle.radiusMeters = std::clamp(*input.userAccuracyMeters, 5.0, 200.0);
            circle.fillColor = QColor::fromRgba(palette::withAlpha(palette::info, 0x33));
            circle.borderColor = QColor::fromRgba(palette::withAlpha(palette::info, 0xAA));
            circle.borderWidth = 1.5;
            circles.circles.append(circle);
            layers.append(std::move(circles));
        }
    }
    return layers;
}

}  // namespace korvanta
