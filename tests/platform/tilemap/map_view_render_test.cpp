// The demo picture of the map view: offscreen, with tiles where the fake service answers, blank
// tiles where it fails, station pins, a cluster badge, place markers, the driver's position with
// its accuracy circle and the night dimming. Set KORVANTA_RENDER_DIR to keep it as a PNG.
#include "platform/tilemap/map_view.h"

#include "platform/tilemap/tile_loader.h"
#include "tests/platform/tilemap/fake_network.h"
#include "tests/platform/tilemap/station_pin.h"
#include "tests/support/encoded_image.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta::platform::tilemap {
namespace {

using testing::FakeNetworkManager;
using testing::stationPin;

QByteArray demoTile(const QNetworkRequest& request) {
    const QStringList parts = request.url().path().split(u'/', Qt::SkipEmptyParts);
    if (parts.size() != 3) {
        return {};
    }
    const int x = parts.at(1).toInt();
    const int y = QString(parts.at(2)).remove(QStringLiteral(".png")).toInt();
    if ((x + y) % 4 == 0) {
        return {};  // this service fails every fourth tile: they stay blank
    }
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0x2b, 0x31, 0x38));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x45, 0x4d, 0x57), 6));
    p.drawLine(0, 40 + (x * 37) % 150, 256, 90 + (y * 53) % 150);
    p.setPen(QPen(QColor(0x5a, 0x63, 0x6e), 3));
    p.drawLine(30 + (y * 29) % 190, 0, 60 + (x * 41) % 190, 256);
    p.setPen(QColor(0x3a, 0x42, 0x4b));
    p.drawRect(0, 0, 255, 255);
    p.setPen(QColor(0x7f, 0x88, 0x92));
    p.drawText(QRect(0, 0, 250, 20), Qt::AlignRight, parts.join(u'/'));
    p.end();
    return korvanta::testing::encodedImage(image);
}

std::shared_ptr<const MarkerContent> clusterBadge(int count) {
    return MarkerContent::cached({44, 44}, [count](QPainter& p, const QSizeF&) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0E, 0x3D, 0x78, 100));
        p.drawEllipse(QRectF(0, 0, 44, 44));
        p.setPen(QPen(Qt::white, 2.5));
        p.setBrush(QColor(0x0E, 0x3D, 0x78));
        p.drawEllipse(QRectF(2, 2, 40, 40));
        QFont font;
        font.setPixelSize(12);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(2, 2, 40, 40), Qt::AlignCenter, QString::number(count));
    });
}

std::shared_ptr<const MarkerContent> userDot() {
    return MarkerContent::cached({20, 20}, [](QPainter& p, const QSizeF&) {
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(QColor(0x21, 0x96, 0xF3));
        p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    });
}

// Station pins of three brands in each of the three statuses.
QList<std::shared_ptr<const MarkerContent>> pinsOfEveryLook() {
    const QStringList labels{"ЛК", "РН", "ГП"};
    const QList<QColor> statuses{QColor(0x4C, 0xAF, 0x50), QColor(0xFF, 0xC1, 0x07), QColor(0xF4, 0x43, 0x36)};
    QList<std::shared_ptr<const MarkerContent>> kinds;
    for (int b = 0; b < labels.size(); ++b) {
        for (const QColor& status : statuses) {
            kinds.append(stationPin(QColor::fromHsv(b * 90, 200, 190), status, labels.at(b)));
        }
    }
    return kinds;
}

// The view the crowded-marker tests draw: 300×420 over Moscow at zoom 12.
void showCrowdedArea(MapView& view) {
    view.resize(300, 420);
    view.move(LatLng{55.7558, 37.6173}, 12.0);
}

// The looks they scatter over it: every station pin, a cluster badge of `clusterCount` and the
// driver's dot.
QList<std::shared_ptr<const MarkerContent>> crowdLooks(int clusterCount) {
    QList<std::shared_ptr<const MarkerContent>> kinds = pinsOfEveryLook();
    kinds.append(clusterBadge(clusterCount));
    kinds.append(userDot());
    return kinds;
}

// count markers of the given looks at random places over the view's bounds and a tenth beyond
// each edge, so markers hang over all four of them.
QList<Marker> scatteredMarkers(const LatLngBounds& bounds, const QList<std::shared_ptr<const MarkerContent>>& kinds,
                               int count, quint32 seed) {
    QRandomGenerator random(seed);
    QList<Marker> markers;
    for (int i = 0; i < count; ++i) {
        const LatLng point{bounds.south + (random.generateDouble() * 1.2 - 0.1) * bounds.latitudeSpan(),
                           bounds.west + (random.generateDouble() * 1.2 - 0.1) * bounds.longitudeSpan()};
        markers.append(Marker{point, kinds.at(random.bounded(int(kinds.size()))), {}, {}, {}});
    }
    return markers;
}

TEST(MapViewRenderTest, DemoPictureWithMarkersCircleAndBlankTiles) {
    FakeNetworkManager network;
    network.mode = FakeNetworkManager::Mode::Succeed;
    network.responder = demoTile;
    TileLoader::Options options;
    options.maxConcurrentRequests = 6;
    TileLoader loader(options, &network);

    MapView view;
    view.resize(420, 640);
    view.setTileLoader(&loader);
    view.setTileSource(TileSource(QStringLiteral("https://{s}.tiles.example/{z}/{x}/{y}{r}.png"),
                                  {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
                                  QStringLiteral("© map data contributors")));
    view.show();
    const LatLng moscow{55.7558, 37.6173};
    view.move(moscow, 11.3);
    for (int i = 0; i < 200 && (loader.runningCount() > 0 || loader.queuedCount() > 0 || i < 5); ++i) {
        QCoreApplication::processEvents();
    }

    const QStringList labels{"ЛК", "РН", "ГП", "ТН", "ШЛ"};
    const QList<QColor> statuses{QColor(0x4C, 0xAF, 0x50), QColor(0xFF, 0xC1, 0x07), QColor(0xF4, 0x43, 0x36)};
    QRandomGenerator random(7);
    QList<Marker> stations;
    for (int i = 0; i < 40; ++i) {
        const LatLng point{moscow.latitude - 0.12 + random.generateDouble() * 0.24,
                           moscow.longitude - 0.14 + random.generateDouble() * 0.28};
        stations.append(Marker{point,
                               stationPin(QColor::fromHsv((i % labels.size()) * 70, 200, 190), statuses.at(i % 3),
                                          labels.at(i % labels.size())),
                               {}, QStringLiteral("АЗС №%1").arg(i), [] {}});
    }
    stations.append(Marker{{55.70, 37.72}, clusterBadge(27), {}, {}, [] {}});
    const LatLng driver{55.748, 37.585};
    view.setLayers({MarkerLayer{stations},
                    MarkerLayer{{Marker{driver, userDot(), {}, QStringLiteral("Вы здесь"), {}}}},
                    CircleLayer{{Circle{driver, 900.0, QColor(0x21, 0x96, 0xF3, 0x33), QColor(0x21, 0x96, 0xF3, 0xAA), 1.5}}}});
    view.setOverlayColor(QColor(0, 0, 0, 26));

    const QImage image = view.grab().toImage();
    ASSERT_EQ(image.size(), QSize(420, 640));
    // Loaded tiles and blank ones are both in the picture.
    bool sawBlank = false;
    bool sawTile = false;
    for (int y = 5; y < 640; y += 37) {
        for (int x = 5; x < 420; x += 41) {
            const QColor c = image.pixelColor(x, y);
            const QColor blank = QColor(0x1d * 230 / 256, 0x22 * 230 / 256, 0x28 * 230 / 256);
            if (std::abs(c.red() - blank.red()) <= 2 && std::abs(c.blue() - blank.blue()) <= 2) {
                sawBlank = true;
            } else {
                sawTile = true;
            }
        }
    }
    EXPECT_TRUE(sawBlank);
    EXPECT_TRUE(sawTile);
    // The driver's dot is blue under the light dimming.
    const QPointF dot = view.camera().toScreen(driver);
    EXPECT_GT(image.pixelColor(dot.toPoint()).blue(), 180);

    const QString dir = qEnvironmentVariable("KORVANTA_RENDER_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        ASSERT_TRUE(image.save(QDir(dir).filePath(QStringLiteral("tilemap_demo.png"))));
    }
}

// Crowded markers: the frame of one layer (where markers hidden under later ones are skipped)
// is pixel for pixel the frame of the same markers each in a layer of its own (all drawn).
// Pins with soft edges, half-transparent badges, live content and markers over the edges.
TEST(MapViewRenderTest, CrowdedMarkersDrawTheSameFrameAsEveryMarkerDrawn) {
    MapView view;
    showCrowdedArea(view);
    const LatLngBounds bounds = view.visibleBounds();
    QList<std::shared_ptr<const MarkerContent>> kinds = crowdLooks(12);
    kinds.append(MarkerContent::live({16, 16}, [](QPainter& p, const QSizeF&) {
        p.fillRect(QRectF(0, 0, 16, 16), QColor(255, 0, 255, 160));
    }));
    const QList<Marker> markers = scatteredMarkers(bounds, kinds, 1500, 11);
    const auto frame = [&view] {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x2b, 0x31, 0x38));
        QPainter painter(&image);
        view.paintMap(painter);
        return image;
    };
    // Each count covers the view more than four times over, where the hidden ones are skipped.
    for (const int count : {600, 1000, 1500}) {
        const QList<Marker> some = markers.mid(0, count);
        view.setMarkers(some);
        const QImage together = frame();
        QList<MapLayer> separate;
        for (const Marker& marker : some) {
            separate.append(MarkerLayer{{marker}});
        }
        view.setLayers(separate);
        const QImage oneByOne = frame();
        ASSERT_TRUE(together == oneByOne) << count << " markers";
    }
}

// Crowded markers drawn straight into the target's pixels (cached pictures only, so every
// picture goes that way) give the painter's own frame, the frame of every marker in a layer of
// its own: on both image formats that allows, through a painter moved by whole pixels and
// clipped to a rectangle, and through the widget's own paint event. A frame painted again
// unchanged (served from the layer's kept pixels) is the same frame, and so are the frames after
// the pixels beneath change, after pans (last frame's pixels moved) and after a zoom.
TEST(MapViewRenderTest, MarkersDrawnIntoThePixelsGiveThePaintersFrame) {
    MapView view;
    showCrowdedArea(view);
    const LatLngBounds bounds = view.visibleBounds();
    QList<std::shared_ptr<const MarkerContent>> kinds = crowdLooks(7);
    // Wider than one 64-pixel word of the masks, half transparent throughout.
    kinds.append(MarkerContent::cached({90, 14}, [](QPainter& p, const QSizeF& size) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 200, 120, 140));
        p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)), 6, 6);
    }));
    const QList<Marker> markers = scatteredMarkers(bounds, kinds, 1200, 23);
    // The reference: a second view with the same camera and every marker in a layer of its own.
    MapView oneByOne;
    oneByOne.resize(view.size());
    // Lines on the ground that move with the map, so what lies beneath is not one colour.
    view.setGridColor(QColor(255, 255, 255, 40));
    oneByOne.setGridColor(QColor(255, 255, 255, 40));
    const auto useMarkers = [&](const QList<Marker>& some) {
        QList<MapLayer> separate;
        for (const Marker& marker : some) {
            separate.append(MarkerLayer{{marker}});
        }
        oneByOne.setLayers(separate);
        view.setMarkers(some);
    };

    struct Case {
        const char* name;
        QImage::Format format;
        QPoint shift;  // a whole-pixel translation of the painter
        QRect clip;    // in the painter's coordinates; empty: none
    };
    const Case cases[] = {
        {"premultiplied", QImage::Format_ARGB32_Premultiplied, {}, {}},
        {"rgb32", QImage::Format_RGB32, {}, {}},
        {"moved and clipped", QImage::Format_ARGB32_Premultiplied, {17, -9}, QRect(23, 31, 200, 301)},
    };
    // Crowded (every pixel under several pictures) and sparse (the ground showing between them
    // and through their soft edges).
    for (const int count : {1200, 300}) {
        useMarkers(markers.mid(0, count));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " markers");
            const auto paint = [&c](const MapView& map) {
                QImage image(map.size() + QSize(40, 40), c.format);
                image.fill(QColor(0x2b, 0x31, 0x38));
                QPainter painter(&image);
                painter.translate(c.shift);
                if (!c.clip.isEmpty()) {
                    painter.setClipRect(c.clip);
                }
                map.paintMap(painter);
                return image;
            };
            const auto frame = [&] { return paint(view); };
            const auto reference = [&] {
                oneByOne.setBackgroundColor(view.backgroundColor());
                oneByOne.move(view.camera().center, view.camera().zoom);
                return paint(oneByOne);
            };
            view.setBackgroundColor(QColor(0x1d, 0x22, 0x28));
            view.move(LatLng{55.7558, 37.6173}, 12.0);
            const QImage expected = reference();
            // Drawn, drawn again (its pixels kept), then copied back from what was kept.
            for (int repeat = 0; repeat < 3; ++repeat) {
                ASSERT_TRUE(frame() == expected) << "frame " << repeat;
            }
            // Something else beneath: the kept pixels no longer serve.
            view.setBackgroundColor(QColor(0x30, 0x24, 0x1a));
            const QImage otherGround = reference();
            EXPECT_FALSE(otherGround == expected);
            ASSERT_TRUE(frame() == otherGround);
            ASSERT_TRUE(frame() == otherGround);
            // Pans by whole pixels, one after another (last frame's pixels moved, the uncovered
            // edges drawn), then painted again; one pan also changes what lies beneath, and one
            // goes further than the view is wide.
            const QPoint pans[] = {{3, -2}, {1, 0}, {-4, 3}, {0, -5}, {7, 7}, {-2, 1}, {-400, 0}, {0, 1}};
            for (const QPoint pan : pans) {
                SCOPED_TRACE(QStringLiteral("pan %1,%2").arg(pan.x()).arg(pan.y()).toStdString());
                view.move(view.camera().pannedBy(QPointF(pan)).center, 12.0);
                if (pan == QPoint(-2, 1)) {
                    view.setBackgroundColor(QColor(0x1d, 0x22, 0x28));
                }
                const QImage panned = reference();
                ASSERT_TRUE(frame() == panned);
                ASSERT_TRUE(frame() == panned);
            }
            // A zoom: every marker elsewhere.
            view.move(view.camera().center, 12.37);
            const QImage zoomed = reference();
            ASSERT_TRUE(frame() == zoomed);
            ASSERT_TRUE(frame() == zoomed);
            ASSERT_TRUE(frame() == zoomed);
        }
    }

    // The widget's own paint event (rendered into a pixmap the way the window paints it).
    view.setBackgroundColor(QColor(0x1d, 0x22, 0x28));
    view.move(LatLng{55.7558, 37.6173}, 12.0);
    oneByOne.setBackgroundColor(view.backgroundColor());
    oneByOne.move(view.camera().center, view.camera().zoom);
    const QImage expected = oneByOne.grab().toImage();
    for (int repeat = 0; repeat < 3; ++repeat) {
        ASSERT_TRUE(view.grab().toImage() == expected) << "grab " << repeat;
    }
    // Only a part repainted, as when an overlay above the map changes.
    const QRect part(40, 60, 120, 90);
    ASSERT_TRUE(view.grab(part).toImage() == expected.copy(part));
}

}  // namespace
}  // namespace korvanta::platform::tilemap
