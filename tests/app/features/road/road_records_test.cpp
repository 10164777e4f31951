// The road records: the strict readers with their metadata fall-backs, the writers that the
// offline packs read back, and the road search state's copy rules.
#include "features/road/domain/highway_corridor.h"
#include "features/road/domain/parts_store.h"
#include "features/road/domain/road_place.h"
#include "features/road/domain/road_query.h"
#include "features/road/domain/roadside_poi.h"
#include "platform/core/exception.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

// Parses the text into an object. A parse error is only a non-fatal failure that names the text,
// and the empty object returned then makes the reader under test fail on missing fields.
QJsonObject json(const char* text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// Holds the five required store fields without braces, so store() can add more pairs before
// closing the object. The integer latitude 55 must read back as the double 55.0.
constexpr const char* kStoreHead = R"("id":"s1","chain_code":"emex","name":"Emex","latitude":55,"longitude":37.5)";

// Builds "{" + head + ("," + more if more is non-empty) + "}". For example, store(R"("rating":5)")
// ends in ...,"longitude":37.5,"rating":5}. With the default empty text no comma is added, since a
// trailing comma would make the JSON invalid.
QJsonObject store(const char* more = "") {
    QByteArray text = QByteArray("{") + kStoreHead;
    if (*more) text += QByteArray(",") + more;
    text += "}";
    return json(text.constData());
}

// Covers the fall-backs: an absent or null rating gives 4.0, a null same-day flag gives false, and
// every optional text and the distance stay empty.
TEST(PartsStoreTest, ReadsDefaultsAndFallbacks) {
    const PartsStore bare = PartsStore::fromJson(store());
    EXPECT_EQ(bare.id, "s1");
    EXPECT_EQ(bare.chainCode, "emex");
    EXPECT_DOUBLE_EQ(bare.latitude, 55.0);
    EXPECT_DOUBLE_EQ(bare.rating, 4.0);
    EXPECT_FALSE(bare.deliverySameDay);
    // Fails if any of the five optionals is engaged.
    EXPECT_FALSE(bare.address || bare.phone || bare.website || bare.hoursText || bare.distanceMeters);

    EXPECT_DOUBLE_EQ(PartsStore::fromJson(store(R"("rating":5)")).rating, 5.0);
    // A null rating counts as absent and gets the default. A string rating is instead rejected in
    // the next test.
    EXPECT_DOUBLE_EQ(PartsStore::fromJson(store(R"("rating":null)")).rating, 4.0);
    EXPECT_FALSE(PartsStore::fromJson(store(R"("delivery_same_day":null)")).deliverySameDay);
    EXPECT_TRUE(PartsStore::fromJson(store(R"("delivery_same_day":true)")).deliverySameDay);

    // A top-level phone of null falls back to metadata "phone". The metadata key "hours" fills
    // hoursText, which is "hours_text" at the top level.
    const PartsStore fromMetadata = PartsStore::fromJson(store(
        R"("phone":null,"metadata":{"phone":"+7 1","website":"https://m","hours":"24/7"})"));
    EXPECT_EQ(fromMetadata.phone, "+7 1");
    EXPECT_EQ(fromMetadata.website, "https://m");
    EXPECT_EQ(fromMetadata.hoursText, "24/7");

    // The metadata phone here is the number 5, which the reject list shows throws when it is used.
    // Passing means the top-level value short-circuits the metadata lookup.
    const PartsStore topWins = PartsStore::fromJson(
        store(R"("phone":"+7 2","hours_text":"9-18","metadata":{"phone":5,"hours":"24/7"})"));
    EXPECT_EQ(topWins.phone, "+7 2");  // the metadata is not even read
    EXPECT_EQ(topWins.hoursText, "9-18");

    // Metadata that is an array or a string is not an object: it is skipped, not rejected, and no
    // phone is read.
    for (const char* metadata : {R"("metadata":[{"phone":"x"}])", R"("metadata":"phone")"}) {
        EXPECT_FALSE(PartsStore::fromJson(store(metadata)).phone) << metadata;
    }
}

// Each text has one fault: a required field missing or null, a required field of the wrong type,
// or an optional field (top-level or in metadata) of the wrong type.
TEST(PartsStoreTest, RejectsMissingAndWrongValues) {
    const char* bad[] = {
        R"({"chain_code":"emex","name":"E","latitude":1,"longitude":2})",
        R"({"id":"s","chain_code":null,"name":"E","latitude":1,"longitude":2})",
        R"({"id":"s","chain_code":"emex","latitude":1,"longitude":2})",
        R"({"id":"s","chain_code":"emex","name":"E","latitude":"55","longitude":2})",
        R"({"id":"s","chain_code":"emex","name":"E","latitude":1})",
        R"({"id":7,"chain_code":"emex","name":"E","latitude":1,"longitude":2})",
        R"({"id":"s","chain_code":"emex","name":"E","latitude":1,"longitude":2,"phone":7})",
        R"({"id":"s","chain_code":"emex","name":"E","latitude":1,"longitude":2,"metadata":{"phone":7}})",
        R"({"id":"s","chain_code":"emex","name":"E","latitude":1,"longitude":2,"rating":"5"})",
        R"({"id":"s","chain_code":"emex","name":"E","latitude":1,"longitude":2,"delivery_same_day":"yes"})",
    };
    for (const char* text : bad) {
        EXPECT_THROW(PartsStore::fromJson(json(text)), FormatException) << text;
    }
}

TEST(PartsStoreTest, PackEntryReadsBackEveryField) {
    PartsStore original;
    original.id = "osm-node-1";
    original.chainCode = "local";
    original.name = "Запчасти";
    original.latitude = 55.123456789;
    original.longitude = -0.5;
    original.address = "Тверская, 1";
    original.deliverySameDay = true;
    original.rating = 4.5;
    original.phone = "+7 495";
    original.website = "https://shop";
    original.hoursText = "Mo-Fr";
    original.distanceMeters = 1234.5;

    const OrderedJson written = original.toJson();
    EXPECT_EQ(written.keys(),
              QStringList({"id", "chain_code", "name", "latitude", "longitude", "address",
                           "delivery_same_day", "rating", "phone", "website", "hours_text",
                           "distance_meters"}));
    // The written object goes through text and back, as a stored pack entry would, before it is
    // read.
    const QJsonObject stored = QJsonDocument::fromJson(written.toJson()).object();
    const PartsStore read = PartsStore::fromJson(stored);
    EXPECT_EQ(read.toJson().toJson(), written.toJson());

    PartsStore sparse = original;
    sparse.address.reset();
    sparse.phone.reset();
    sparse.distanceMeters.reset();
    const OrderedJson sparseJson = sparse.toJson();
    EXPECT_TRUE(sparseJson.value("address").isNull());
    EXPECT_TRUE(sparseJson.value("distance_meters").isNull());
    const PartsStore sparseRead = PartsStore::fromJson(sparseJson.toObject());
    EXPECT_FALSE(sparseRead.address || sparseRead.phone || sparseRead.distanceMeters);

    // withDistance returns a changed copy. The original keeps its distance of 1234.5, and the
    // other fields, such as the name, carry over.
    const PartsStore near = withDistance(original, 10.0);
    EXPECT_EQ(near.distanceMeters, 10.0);
    EXPECT_EQ(near.name, original.name);
    EXPECT_EQ(original.distanceMeters, 1234.5);
}

// With no top-level contact fields, each value comes from metadata, and instagram is found under
// "contact_instagram".
TEST(RoadsidePoiTest, ReadsMetadataFallbacks) {
    const RoadsidePoi onlyContact = RoadsidePoi::fromJson(json(
        R"({"id":"p","poi_type":"cafe","name":"Кафе","latitude":1,"longitude":2,
            "metadata":{"contact_instagram":"@cafe","highway":"m4","vk":"vk.com/c","telegram":"@c",
                        "description":"meta","website":"https://meta"}})"));
    EXPECT_EQ(onlyContact.instagram, "@cafe");
    EXPECT_EQ(onlyContact.highway, "m4");
    EXPECT_EQ(onlyContact.vk, "vk.com/c");
    EXPECT_EQ(onlyContact.telegram, "@c");
    EXPECT_EQ(onlyContact.description, "meta");
    EXPECT_EQ(onlyContact.website, "https://meta");

    // Metadata holds both "instagram" and "contact_instagram", and "instagram" is taken first.
    // Top-level description and website beat the metadata ones, while a top-level "highway" is
    // ignored.
    const RoadsidePoi topLevel = RoadsidePoi::fromJson(json(
        R"({"id":"p","poi_type":"dps","name":"ДПС","latitude":1,"longitude":2,"distance_meters":12,
            "description":"top","website":"https://top","highway":"ignored",
            "metadata":{"instagram":"@first","contact_instagram":"@second","description":"meta"}})"));
    EXPECT_EQ(topLevel.instagram, "@first");
    EXPECT_EQ(topLevel.description, "top");
    EXPECT_EQ(topLevel.website, "https://top");
    EXPECT_FALSE(topLevel.highway);  // only the metadata carries the highway
    EXPECT_EQ(topLevel.distanceMeters, 12.0);

    // A missing poi_type throws, and so does a metadata contact of the wrong type (vk as a
    // number).
    EXPECT_THROW(RoadsidePoi::fromJson(json(R"({"id":"p","name":"x","latitude":1,"longitude":2})")),
                 FormatException);
    EXPECT_THROW(RoadsidePoi::fromJson(json(
                     R"({"id":"p","poi_type":"cafe","name":"x","latitude":1,"longitude":2,"metadata":{"vk":1}})")),
                 FormatException);
}

// Every field is set, with Cyrillic text, so the byte-for-byte round trip covers all of them,
// including the metadata-only highway and telegram.
TEST(RoadsidePoiTest, WrittenPlaceReadsBack) {
    RoadsidePoi place;
    place.id = "osm-way-5";
    place.poiType = "camping";
    place.name = "Кемпинг";
    place.latitude = 55.5;
    place.longitude = 37.25;
    place.address = "Трасса М4";
    place.hoursText = "24/7";
    place.phone = "+7";
    place.highway = "m4";
    place.description = "У реки";
    place.website = "https://camp";
    place.instagram = "@camp";
    place.vk = "vk.com/camp";
    place.telegram = "@campbot";
    place.distanceMeters = 99.5;
    const RoadsidePoi read = RoadsidePoi::fromJson(place.toJson().toObject());
    EXPECT_EQ(read.toJson().toJson(), place.toJson().toJson());
    EXPECT_EQ(read.highway, "m4");
    EXPECT_EQ(read.telegram, "@campbot");
    EXPECT_EQ(withDistance(place, 1.0).distanceMeters, 1.0);
}

// copyWith takes a designated-initializer struct of optional overrides, and fields left unset keep
// their current values.
TEST(RoadQueryTest, InitialStateAndCopyRules) {
    const RoadQuery initial = RoadQuery::initial();
    EXPECT_DOUBLE_EQ(initial.lat, 55.7558);
    EXPECT_DOUBLE_EQ(initial.lng, 37.6173);
    EXPECT_EQ(initial.types,
              QStringList({"parking", "cafe", "camping", "repair", "tire", "car_wash"}));
    EXPECT_DOUBLE_EQ(initial.radiusKm, 15.0);
    EXPECT_FALSE(initial.sameDayParts);
    EXPECT_FALSE(initial.highwayId);
    EXPECT_EQ(initial.source, RoadLocationSource::defaultCity);

    const RoadQuery onHighway =
        initial.copyWith({.highwayId = QString("m4"), .source = RoadLocationSource::highway});
    EXPECT_EQ(onHighway.highwayId, "m4");
    // Changing only the radius keeps the highway set earlier.
    EXPECT_EQ(onHighway.copyWith({.radiusKm = 30.0}).highwayId, "m4");
    EXPECT_DOUBLE_EQ(onHighway.copyWith({.radiusKm = 30.0}).radiusKm, 30.0);
    // clearHighway wins over a highwayId given in the same call, leaving no highway.
    EXPECT_FALSE(onHighway.copyWith({.highwayId = QString("m11"), .clearHighway = true}).highwayId);

    // A GPS move sets the position and source and clears the highway in one call, while the type
    // list stays as in the initial state.
    const RoadQuery moved = onHighway.copyWith(
        {.lat = 1.0, .lng = 2.0, .source = RoadLocationSource::gps, .clearHighway = true});
    EXPECT_DOUBLE_EQ(moved.lat, 1.0);
    EXPECT_DOUBLE_EQ(moved.lng, 2.0);
    EXPECT_EQ(moved.types, initial.types);
    EXPECT_FALSE(moved.highwayId);
    // toString gives "RoadLocationSource." followed by the enumerator name.
    EXPECT_EQ(toString(moved.source), "RoadLocationSource.gps");
    EXPECT_EQ(toString(RoadLocationSource::defaultCity), "RoadLocationSource.defaultCity");
    EXPECT_EQ(toString(RoadLocationSource::highway), "RoadLocationSource.highway");
}

// highwayCorridors is a fixed table of exactly four entries in the order m4, m11, m7, m1. Ids and
// label keys are compared with u"" literals, so they are UTF-16 strings.
TEST(HighwayCorridorTest, FourCorridorsInOrder) {
    ASSERT_EQ(highwayCorridors.size(), 4u);
    EXPECT_EQ(highwayCorridors[0].id, u"m4");
    EXPECT_EQ(highwayCorridors[1].labelKey, u"road.highway_m11");
    EXPECT_DOUBLE_EQ(highwayCorridors[1].lat, 59.85);
    EXPECT_EQ(highwayCorridors[2].id, u"m7");
    EXPECT_DOUBLE_EQ(highwayCorridors[2].lng, 38.85);
    EXPECT_EQ(highwayCorridors[3].id, u"m1");
    EXPECT_DOUBLE_EQ(highwayCorridors[3].lng, 36.75);
}

}  // namespace
}  // namespace korvanta
