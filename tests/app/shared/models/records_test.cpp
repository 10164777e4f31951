// The shared records: readers' defaults and failures, writers' key order, exact round trips.
#include "platform/core/exception.h"
#include "shared/models/app_user.h"
#include "shared/models/chat_message.h"
#include "shared/models/chat_room.h"
#include "shared/models/fuel_post.h"
#include "shared/models/fuel_station.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

#include <gtest/gtest.h>

using namespace korvanta;

namespace {

// Parses a JSON literal into an object and fails the current test on a syntax error. An unparsable
// text yields the empty object that QJsonDocument returns for a null document.
QJsonObject parse(const char* text) {
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// Returns the message of the FormatException the reader throws, or the text <no failure> when the
// row reads. Exceptions of any other type are not caught and fail the test.
template <typename Record>
std::string readFailure(const QJsonObject& json) {
    try {
        Record::fromJson(json);
    } catch (const FormatException& e) {
        return e.message().toStdString();
    }
    return "<no failure>";
}

}  // namespace

TEST(AppUserTest, MinimalRowTakesEveryDefault) {
    // A +03:00 offset is folded into UTC, so 10:20:30+03:00 becomes 07:20:30.000Z, written with
    // milliseconds.
    const AppUser u = AppUser::fromJson(parse(R"({"id":"u1","created_at":"2024-05-01T10:20:30+03:00"})"));
    EXPECT_EQ(u.id, "u1");
    EXPECT_EQ(u.role, UserRole::user);
    EXPECT_EQ(u.fuelHeroBadge, FuelHeroBadge::novice);
    EXPECT_EQ(u.rating, 0.0);
    EXPECT_EQ(u.postsCount, 0);
    EXPECT_EQ(u.helpfulCount, 0);
    EXPECT_EQ(u.profileVisibility, "public");
    EXPECT_EQ(u.alertRadiusKm, 5.0);
    EXPECT_FALSE(u.isSystemDemo || u.isVerified || u.isAdmin);
    // The optional email and dates are absent, not empty values.
    EXPECT_FALSE(u.email || u.updatedAt || u.lastActiveAt);
    EXPECT_TRUE(u.createdAt.isUtc());
    EXPECT_EQ(u.createdAt.toIso8601(), "2024-05-01T07:20:30.000Z");
}

TEST(AppUserTest, UnknownEnumTextsFailWithTheSupportedValues) {
    // Enum texts are case-sensitive, so Legend fails where legend would read. The message quotes
    // the bad text and lists the supported values.
    EXPECT_EQ(readFailure<AppUser>(parse(R"({"id":"u","created_at":"2024-01-01T00:00:00Z","role":"owner"})")),
              "`owner` is not one of the supported values: user, moderator, business, admin");
    EXPECT_EQ(readFailure<AppUser>(
                  parse(R"({"id":"u","created_at":"2024-01-01T00:00:00Z","fuel_hero_badge":"Legend"})")),
              "`Legend` is not one of the supported values: novice, contributor, expert, legend");
}

TEST(AppUserTest, NumbersAreConvertedOrRefused) {
    // Integer fields keep the integer part, truncating towards zero, so 7.9 becomes 7 and -2.5
    // becomes -2. Integers in floating-point fields become doubles. A count of 1e300 is too large
    // for an integer and is refused.
    const AppUser u = AppUser::fromJson(parse(
        R"({"id":"u","created_at":"2024-01-01T00:00:00Z","posts_count":7.9,"helpful_count":-2.5,"rating":4,"alert_radius_km":12})"));
    EXPECT_EQ(u.postsCount, 7);
    EXPECT_EQ(u.helpfulCount, -2);
    EXPECT_EQ(u.rating, 4.0);
    EXPECT_EQ(u.alertRadiusKm, 12.0);
    EXPECT_NE(readFailure<AppUser>(parse(R"({"id":"u","created_at":"2024-01-01T00:00:00Z","posts_count":1e300})")),
              "<no failure>");
}

TEST(AppUserTest, WrongKindsAndMissingKeysFail) {
    // Each row breaks one rule: a missing id, a missing created_at, a numeric id, an unparsable
    // date, a numeric email, a boolean given as text, a rating given as text, and a numeric role.
    const char* rows[] = {
        R"({"created_at":"2024-01-01T00:00:00Z"})",
        R"({"id":"u"})",
        R"({"id":5,"created_at":"2024-01-01T00:00:00Z"})",
        R"({"id":"u","created_at":"yesterday"})",
        R"({"id":"u","created_at":"2024-01-01T00:00:00Z","email":3})",
        R"({"id":"u","created_at":"2024-01-01T00:00:00Z","is_admin":"yes"})",
        R"({"id":"u","created_at":"2024-01-01T00:00:00Z","rating":"4.5"})",
        R"({"id":"u","created_at":"2024-01-01T00:00:00Z","role":7})",
    };
    for (const char* row : rows) {
        EXPECT_THROW(AppUser::fromJson(parse(row)), FormatException) << row;
    }
}

TEST(AppUserTest, WriterKeepsOrderAndNullsAndRoundTrips) {
    const AppUser u = AppUser::fromJson(parse(
        R"({"id":"u","created_at":"2024-01-01T10:00:00.123456","role":"admin","last_active_at":"2024-02-03T04:05:06Z"})"));
    const OrderedJson json = u.toJson();
    // The writer emits all 23 keys in a fixed order, and writes null for absent values.
    EXPECT_EQ(json.keys(),
              QStringList({"id", "email", "phone", "display_name", "username", "avatar_url", "bio", "role",
                           "fuel_hero_badge", "rating", "posts_count", "helpful_count", "country_code",
                           "is_system_demo", "profile_visibility", "is_verified", "created_at", "updated_at",
                           "last_active_at", "fcm_token", "preferred_locale", "alert_radius_km", "is_admin"}));
    EXPECT_TRUE(json.value("updated_at").isNull());
    // A timestamp read without a zone keeps its six fractional digits and gets no Z. One read with
    // Z is written with milliseconds and Z.
    EXPECT_EQ(json.value("created_at").toString(), "2024-01-01T10:00:00.123456");
    EXPECT_EQ(json.value("last_active_at").toString(), "2024-02-03T04:05:06.000Z");
    // Reading the writer's output back gives an equal record.
    EXPECT_EQ(AppUser::fromJson(json.toObject()), u);
    // The serialised text keeps the same order as the keys.
    EXPECT_TRUE(json.toJson().startsWith(R"({"id":"u","email":null,"phone":null,)"));

    // copyWith takes the badge, the post count and the rating in that order, and leaves every
    // other field, such as the admin role, unchanged.
    const AppUser copy = u.copyWith(FuelHeroBadge::expert, 12, 4.5);
    EXPECT_EQ(copy.fuelHeroBadge, FuelHeroBadge::expert);
    EXPECT_EQ(copy.postsCount, 12);
    EXPECT_EQ(copy.rating, 4.5);
    EXPECT_EQ(copy.role, UserRole::admin);
    // toString gives the type and value name, unlike the lower-case wire text the writer uses.
    EXPECT_EQ(toString(UserRole::admin), "UserRole.admin");
}

TEST(FuelStationTest, DefaultsConversionsAndStoredRoundTrip) {
    const FuelStation s = FuelStation::fromJson(parse(
        R"({"id":"s1","name":"АЗС","latitude":55,"longitude":37.6,"latest_wait_minutes":12.7,"created_at":"2024-01-01T00:00:00Z"})"));
    // A whole number in a floating-point field reads as a double, and the integer wait field
    // truncates 12.7 to 12.
    EXPECT_EQ(s.latitude, 55.0);
    EXPECT_EQ(s.latestWaitMinutes, 12);
    EXPECT_TRUE(s.availableFuelTypes.isEmpty());
    EXPECT_TRUE(s.sourceMeta.isEmpty());
    const OrderedJson json = s.toJson();
    // Empty lists and maps are written as [] and {}, not as null.
    EXPECT_EQ(json.value("available_fuel_types"), QJsonValue(QJsonArray()));
    EXPECT_EQ(json.value("source_meta"), QJsonValue(QJsonObject()));
    EXPECT_EQ(json.keys().first(), "id");
    EXPECT_EQ(json.keys().last(), "created_at");
    // The station writes 23 keys, with id first and created_at last.
    EXPECT_EQ(json.size(), 23);

    // A station written to a box and read back after a restart: zones and microseconds survive.
    FuelStation full = FuelStation::fromJson(parse(R"({
        "id":"s2","name":"Лукойл №5","brand":"Лукойл","latitude":59.93,"longitude":30.31,
        "available_fuel_types":["petrol_95","diesel"],"latest_status":"queue",
        "source_meta":{"osm":{"amenity":"fuel"},"name:ru":"Лукойл"},
        "last_updated_at":"2024-03-01T12:00:00.000001Z","last_confirmed_at":"2024-03-01T12:30:00",
        "confirmation_count":3,"created_at":"2023-12-31T23:59:59.5+05:00"})"));
    // The round trip goes through serialised bytes, as a box stores them, not only through a JSON
    // object.
    const QByteArray stored = full.toJson().toJson();
    const FuelStation back = FuelStation::fromJson(QJsonDocument::fromJson(stored).object());
    EXPECT_EQ(back, full);
    // Each field keeps its own zone kind: the UTC date stays UTC and the zoneless one stays
    // zoneless.
    EXPECT_TRUE(back.lastUpdatedAt->isUtc());
    EXPECT_FALSE(back.lastConfirmedAt->isUtc());
}

TEST(FuelStationTest, CopyWithCannotClearAndRejectsBadRows) {
    FuelStation s("s", "n", 1, 2, DateTime::utc(2024));
    s.latestStatus = QStringLiteral("queue");
    // An empty Changes leaves every field as it is. An unset member means "keep", so copyWith has
    // no way to set a field back to null.
    EXPECT_EQ(s.copyWith({}).latestStatus, "queue");
    FuelStation::Changes changes;
    changes.confirmationCount = 4;
    changes.latestStatus = QStringLiteral("available");
    const FuelStation changed = s.copyWith(changes);
    EXPECT_EQ(changed.confirmationCount, 4);
    EXPECT_EQ(changed.latestStatus, "available");

    // The rejected rows have a missing id, a latitude given as text, a missing created_at, a
    // non-text entry in the fuel type list, and source_meta given as an array instead of an
    // object.
    const char* rows[] = {
        R"({"name":"n","latitude":1,"longitude":2,"created_at":"2024-01-01T00:00:00Z"})",
        R"({"id":"s","name":"n","latitude":"1","longitude":2,"created_at":"2024-01-01T00:00:00Z"})",
        R"({"id":"s","name":"n","latitude":1,"longitude":2})",
        R"({"id":"s","name":"n","latitude":1,"longitude":2,"created_at":"2024-01-01T00:00:00Z","available_fuel_types":["diesel",3]})",
        R"({"id":"s","name":"n","latitude":1,"longitude":2,"created_at":"2024-01-01T00:00:00Z","source_meta":[1]})",
    };
    for (const char* row : rows) {
        EXPECT_THROW(FuelStation::fromJson(parse(row)), FormatException) << row;
    }
}

TEST(FuelStatusTest, FromStringIsExact) {
    struct Case {
        const char* text;
        FuelStatus expected;
    };
    // Only exact lowercase wire texts match. A different case, a leading space or empty text falls
    // back to unknown, and so does the literal "unknown".
    const Case cases[] = {{"available", FuelStatus::available}, {"queue", FuelStatus::queue},
                          {"empty", FuelStatus::empty},         {"unknown", FuelStatus::unknown},
                          {"Queue", FuelStatus::unknown},       {"", FuelStatus::unknown},
                          {" empty", FuelStatus::unknown}};
    for (const Case& c : cases) {
        EXPECT_EQ(fuelStatusFromString(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
    // These are four different renderings: the type-prefixed name, the snake_case wire name, the
    // translation key under fuel_types, and a fixed label text.
    EXPECT_EQ(toString(FuelStatus::queue), "FuelStatus.queue");
    EXPECT_EQ(wireName(FuelType::superDiesel), "super_diesel");
    EXPECT_EQ(translationKey(FuelType::evCharging), "fuel_types.ev_charging");
    EXPECT_EQ(fixedLabel(FuelType::lpg), "Газ (LPG)");
}

TEST(FuelPostTest, TextEnumsAreKeptAndListsChecked) {
    const FuelPost p = FuelPost::fromJson(parse(
        R"({"id":"p","user_id":"u","latitude":55.7,"longitude":37.6,"fuel_type":"petrol_95","fuel_status":"Queue","created_at":"2024-01-01T00:00:00Z"})"));
    // The post keeps its status text as read. Only status() maps the capitalised Queue to unknown,
    // and the round trip preserves the text.
    EXPECT_EQ(p.status(), FuelStatus::unknown);
    EXPECT_TRUE(p.photoUrls.isEmpty());
    EXPECT_EQ(FuelPost::fromJson(p.toJson().toObject()), p);
    EXPECT_THROW(FuelPost::fromJson(parse(
                     R"({"id":"p","user_id":"u","latitude":1,"longitude":2,"fuel_type":"diesel","fuel_status":"queue","created_at":"2024-01-01T00:00:00Z","photo_urls":[1]})")),
                 FormatException);
    EXPECT_EQ(p.toJson().keys().last(), "user_fuel_hero_badge");
}

TEST(ChatRecordsTest, MessagesAndRooms) {
    // Messages require created_at.
    EXPECT_THROW(ChatMessage::fromJson(parse(R"({"id":"m","room_id":"r","user_id":"u","content":"hi"})")),
                 FormatException);
    const ChatMessage m = ChatMessage::fromJson(parse(
        R"({"id":"m","room_id":"r","user_id":"u","content":"Привет","created_at":"2024-01-01T00:00:00Z","user_role":"owner"})"));
    // A message's user_role is free text, so an unknown role is kept there, whereas AppUser
    // refuses one.
    EXPECT_EQ(m.userRole, "owner");
    EXPECT_EQ(ChatMessage::fromJson(m.toJson().toObject()), m);

    const ChatRoom room = ChatRoom::fromJson(parse(
        R"({"id":"r","name":"Москва","room_type":"city","latitude":55,"created_at":"2024-01-01T00:00:00Z"})"));
    EXPECT_EQ(room.latitude, 55.0);
    EXPECT_EQ(room.membersCount, 0);
    EXPECT_EQ(room.roomType, "city");
    // The row had only a latitude, so after clearing it none of the three centre fields is written
    // with a value.
    ChatRoom noCentre = room;
    noCentre.latitude.reset();
    const OrderedJson json = noCentre.toJson();
    EXPECT_TRUE(json.value("latitude").isNull());
    EXPECT_TRUE(json.value("longitude").isNull());
    EXPECT_TRUE(json.value("radius_km").isNull());
}

// A minimal row of each record reads with every default and writes the full record back: the
// whole written text is compared, so a wrong default, a missing key or a moved key all show.
TEST(RecordDefaultsTest, MinimalRowsWriteEveryDefaultInOrder) {
    // Each case pairs a minimal input with the full text the writer must produce, plus a function
    // that reads and rewrites the row through that record's type.
    struct Case {
        const char* name;
        const char* minimal;
        const char* written;
        std::function<QByteArray(const QJsonObject&)> roundTrip;
    };
    // The FuelPost time 03:04:05.000001+03:00 is written as 00:04:05.000001Z and keeps its
    // microseconds. The FuelStation's zoneless created_at gains .000 but no Z. Double defaults
    // such as rating 0 and alert_radius_km 5 are printed without a decimal point.
    const Case cases[] = {
        {"AppUser", R"({"id":"u","created_at":"2024-01-02T03:04:05Z"})",
         R"({"id":"u","email":null,"phone":null,"display_name":null,"username":null,"avatar_url":null,)"
         R"("bio":null,"role":"user","fuel_hero_badge":"novice","rating":0,"posts_count":0,"helpful_count":0,)"
         R"("country_code":null,"is_system_demo":false,"profile_visibility":"public","is_verified":false,)"
         R"("created_at":"2024-01-02T03:04:05.000Z","updated_at":null,"last_active_at":null,"fcm_token":null,)"
         R"("preferred_locale":null,"alert_radius_km":5,"is_admin":false})",
         [](const QJsonObject& o) { return AppUser::fromJson(o).toJson().toJson(); }},
        {"FuelStation", R"({"id":"s","name":"N","latitude":55,"longitude":37,"created_at":"2024-01-02T03:04:05"})",
         R"({"id":"s","name":"N","brand":null,"latitude":55,"longitude":37,"address":null,"city":null,)"
         R"("country_code":null,"phone_number":null,"is_verified":false,"is_featured":false,)"
         R"("business_account_id":null,"available_fuel_types":[],"latest_status":null,)"
         R"("latest_wait_minutes":null,"source_meta":{},"avg_rating":0,"total_posts":0,"last_updated_at":null,)"
         R"("confirmation_count":0,"status_confidence":null,"last_confirmed_at":null,)"
         R"("created_at":"2024-01-02T03:04:05.000"})",
         [](const QJsonObject& o) { return FuelStation::fromJson(o).toJson().toJson(); }},
        {"FuelPost",
         R"({"id":"p","user_id":"u","latitude":1.5,"longitude":2.5,"fuel_type":"diesel","fuel_status":"queue",)"
         R"("created_at":"2024-01-02T03:04:05.000001+03:00"})",
         R"({"id":"p","user_id":"u","station_id":null,"station_name":null,"latitude":1.5,"longitude":2.5,)"
         R"("fuel_type":"diesel","fuel_status":"queue","wait_time_minutes":null,"description":null,)"
         R"("photo_urls":[],"tanker_arrived":false,"helpful_count":0,"not_helpful_count":0,"comments_count":0,)"
         R"("is_verified":false,"is_business_post":false,"country_code":null,"city":null,)"
         R"("created_at":"2024-01-02T00:04:05.000001Z","expires_at":null,"user_display_name":null,)"
         R"("user_avatar_url":null,"user_fuel_hero_badge":null})",
         [](const QJsonObject& o) { return FuelPost::fromJson(o).toJson().toJson(); }},
        {"ChatMessage", R"({"id":"m","room_id":"r","user_id":"u","content":"","created_at":"2024-01-02T03:04:05Z"})",
         R"({"id":"m","room_id":"r","user_id":"u","content":"","reply_to_id":null,"image_url":null,)"
         R"("is_system_message":false,"created_at":"2024-01-02T03:04:05.000Z","user_display_name":null,)"
         R"("user_avatar_url":null,"user_role":null,"user_is_verified":false,"user_fuel_hero_badge":null})",
         [](const QJsonObject& o) { return ChatMessage::fromJson(o).toJson().toJson(); }},
        {"ChatRoom", R"({"id":"r","name":"RU","room_type":"country","created_at":"2024-01-02T03:04:05Z"})",
         R"({"id":"r","name":"RU","room_type":"country","country_code":null,"station_id":null,"latitude":null,)"
         R"("longitude":null,"radius_km":null,"members_count":0,"last_message_at":null,)"
         R"("created_at":"2024-01-02T03:04:05.000Z"})",
         [](const QJsonObject& o) { return ChatRoom::fromJson(o).toJson().toJson(); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.roundTrip(parse(c.minimal)).toStdString(), std::string(c.written)) << c.name;
        // Reading the written text again gives the same text: the writer's output is a stored format.
        EXPECT_EQ(c.roundTrip(parse(c.written)).toStdString(), std::string(c.written)) << c.name;
    }
}

// Integer fields take any number's integer part; floating-point fields take integers as they are.
TEST(RecordDefaultsTest, NumbersOfEitherKind) {
    struct Case {
        const char* json;
        qint64 wait;
        double latitude;
    };
    // -0.9 truncates to 0, 1e3 reads as 1000, and a whole latitude such as -33 reads as -33.0.
    const Case cases[] = {
        {R"("latest_wait_minutes":12,"latitude":55)", 12, 55.0},
        {R"("latest_wait_minutes":12.0,"latitude":55.25)", 12, 55.25},
        {R"("latest_wait_minutes":-0.9,"latitude":-33)", 0, -33.0},
        {R"("latest_wait_minutes":1e3,"latitude":0)", 1000, 0.0},
    };
    for (const Case& c : cases) {
        // Each fragment is spliced into a fixed prefix that supplies the other required keys, and
        // then closed with a brace.
        const QByteArray row =
            QByteArray(R"({"id":"s","name":"n","longitude":1,"created_at":"2024-01-01T00:00:00Z",)") + c.json + "}";
        const FuelStation s = FuelStation::fromJson(QJsonDocument::fromJson(row).object());
        EXPECT_EQ(s.latestWaitMinutes, c.wait) << c.json;
        EXPECT_EQ(s.latitude, c.latitude) << c.json;
    }
}
