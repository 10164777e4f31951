// The fuel status table: each status's colours, panel mark and the label key of every place
// that names it, the wordings that differ between places, and the reading of a station's text.
#include "platform/i18n/translator.h"
#include "shared/models/fuel_station.h"
#include "shared/models/fuel_status_look.h"

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

TEST(FuelStatusLook, OneRowPerStatus) {
    // Each case holds a status's main colour, the colour used on posts, its glyph, and its label
    // key for each of the three places.
    struct Case {
        FuelStatus status;
        QRgb color;
        QRgb postColor;
        const char* glyph;
        const char* panel;
        const char* card;
        const char* post;
    };
    // Only unknown uses a post colour that differs from its main colour. Unknown also uses one key
    // in all three places, while queue and empty each use three different keys and available
    // shares one key between the panel and posts.
    const Case cases[] = {
        {FuelStatus::available, 0xFF4CAF50, 0xFF4CAF50, "✓", "map.fuel_available", "map.available_short", "map.fuel_available"},
        {FuelStatus::queue, 0xFFFFC107, 0xFFFFC107, "⏳", "map.fuel_queue", "map.queue_short", "map.long_queue"},
        {FuelStatus::empty, 0xFFF44336, 0xFFF44336, "✕", "map.fuel_empty", "map.empty_short", "map.no_fuel"},
        {FuelStatus::unknown, 0xFF9E9E9E, 0xFF757575, "❓", "map.no_data", "map.no_data", "map.no_data"},
    };
    for (const Case& c : cases) {
        // Each failing row is labelled with its status's wire name.
        SCOPED_TRACE(wireName(c.status).toStdString());
        EXPECT_EQ(fuelStatusLook(c.status).status, c.status);
        EXPECT_EQ(fuelStatusColor(c.status), QColor::fromRgba(c.color));
        // The colours are ARGB values with an alpha of 0xFF, so every status colour is fully
        // opaque.
        EXPECT_EQ(fuelStatusColor(c.status).alpha(), 255);
        EXPECT_EQ(fuelStatusPostColor(c.status), QColor::fromRgba(c.postColor));
        EXPECT_EQ(fuelStatusGlyph(c.status), QString::fromUtf8(c.glyph));
        EXPECT_EQ(fuelStatusLabelKey(c.status, FuelStatusPlace::stationPanel), c.panel);
        EXPECT_EQ(fuelStatusLabelKey(c.status, FuelStatusPlace::stationCard), c.card);
        EXPECT_EQ(fuelStatusLabelKey(c.status, FuelStatusPlace::post), c.post);
    }
}

TEST(FuelStatusLook, EveryLabelIsTranslatedAndTheQueueReadsDifferentlyByPlace) {
    platform::i18n::Translator translator;
    translator.initialize();
    for (FuelStatus status : kFuelStatuses) {
        for (FuelStatusPlace place : {FuelStatusPlace::stationPanel, FuelStatusPlace::stationCard, FuelStatusPlace::post}) {
            const QString key = fuelStatusLabelKey(status, place);
            // A key counts as translated when tr returns something other than the key itself,
            // checked for every status in every place.
            EXPECT_NE(translator.tr(key), key) << key.toStdString();
        }
    }
    // What users read today, place by place.
    EXPECT_EQ(translator.tr(fuelStatusLabelKey(FuelStatus::queue, FuelStatusPlace::stationPanel)), "Очередь");
    EXPECT_EQ(translator.tr(fuelStatusLabelKey(FuelStatus::queue, FuelStatusPlace::post)), "Большая очередь");
    EXPECT_EQ(translator.tr(fuelStatusLabelKey(FuelStatus::available, FuelStatusPlace::stationCard)), "Есть");
}

TEST(FuelStatusLook, AStationsTextIsReadExactlyAndKeptAsStored) {
    // A station with no status text reads as unknown.
    FuelStation station(QStringLiteral("s1"), QStringLiteral("АЗС"), 55.75, 37.6, DateTime::utc(2025, 1, 1));
    EXPECT_EQ(station.latestFuelStatus(), FuelStatus::unknown) << "no report";
    // Only the three exact lowercase texts map to a status. Empty text, a capitalised word and an
    // unrecognised word all read as unknown.
    const std::pair<const char*, FuelStatus> cases[] = {
        {"available", FuelStatus::available}, {"queue", FuelStatus::queue}, {"empty", FuelStatus::empty},
        {"", FuelStatus::unknown},          {"Queue", FuelStatus::unknown}, {"closed", FuelStatus::unknown},
    };
    for (const auto& [text, status] : cases) {
        station.latestStatus = QString::fromUtf8(text);
        EXPECT_EQ(station.latestFuelStatus(), status) << text;
    }
    // Reading is lenient, but toJson writes the raw text, so an unrecognised text survives the
    // round trip instead of becoming unknown.
    EXPECT_EQ(FuelStation::fromJson(station.toJson().toObject()).latestStatus, "closed") << "an unknown text reads back unchanged";
}

}  // namespace
