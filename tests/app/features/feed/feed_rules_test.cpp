// The feed's rules without widgets: labels (distance, time, error mapping, station line, flags,
// the web map search), the list filters as one table, the providers over fake repositories and
// a fake location plug-in (region country, hidden authors, the nearby filter, the realtime
// refresh), the SOS room choice and message, the station search's stale answers, and the post
// form's rounding, profile check and station fields.
#include "feed_test_support.h"

#include "core/utils/time_ago.h"
#include "features/chat/presentation/widgets/chat_room_tile.h"
#include "features/feed/presentation/state/create_post_screen_state.h"
#include "features/feed/presentation/state/feed_screen_state.h"
#include "features/feed/presentation/state/station_picker_state.h"
#include "features/feed/presentation/utils/feed_format.h"
#include "features/feed/presentation/widgets/feed_sheets.h"
#include "platform/router/location.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvanta {
namespace {

using namespace std::chrono_literals;
using platform::async::waitFor;
using testing::FeedFixture;
using testing::makePost;
using testing::waitUntil;

// ---- labels --------------------------------------------------------------------------------

TEST(FeedLabels, DistanceTimeAndErrorTables) {
    // Below 1000 m the value is rounded to whole meters, so 999.6 shows as "1000 m" rather than
    // switching units; from 1000 m it is shown in kilometers with one decimal, so 15349 becomes
    // "15.3 km".
    const std::pair<double, const char*> distances[] = {
        {0.4, "0 m"}, {0.5, "1 m"}, {999.4, "999 m"}, {999.6, "1000 m"}, {1000.0, "1.0 km"}, {15349.0, "15.3 km"},
    };
    for (const auto& [meters, label] : distances) {
        EXPECT_EQ(feed_format::distanceLabelMeters(meters).toStdString(), label) << meters;
    }

    const DateTime now = DateTime::utc(2025, 6, 1, 12, 0, 0);
    // Ages are truncated, not rounded: 59 min 59 s stays "59 min" and 49 h is "2d"; anything under
    // a minute, and any time in the future (-600 s), reads "now".
    const std::pair<qint64, const char*> ages[] = {
        {30, "now"}, {-600, "now"}, {59 * 60 + 59, "59 min"}, {60 * 60, "1h"}, {23 * 3600 + 59 * 60, "23h"},
        {24 * 3600, "1d"}, {49 * 3600, "2d"}, {60, "1 min"},
    };
    for (const auto& [seconds, label] : ages) {
        EXPECT_EQ(shortTimeAgo(now.addSeconds(-seconds), now).toStdString(), label) << seconds;
    }
    // The suffix is added to every label except "now".
    EXPECT_EQ(timeAgoLine("5 min"), "5 min ago");
    EXPECT_EQ(timeAgoLine("now"), "now");

    // The third row contains both markers and maps to the report key, so "already_reported" wins
    // over the generic duplicate-key case; text that matches no rule falls back to the common
    // error.
    const std::pair<const char*, const char*> errors[] = {
        {"Exception: already_reported", "feed.report_already_sent"},
        {"RATE_LIMIT exceeded", "feed.rate_limit_error"},
        {"duplicate key value ... already_reported", "feed.report_already_sent"},
        {"duplicate key value violates unique constraint", "feed.vote_already_recorded"},
        {"station_not_found", "feed.station_search_empty"},
        {"No authenticated user", "common.error"},
    };
    for (const auto& [error, key] : errors) {
        EXPECT_EQ(feed_format::errorMessageKey(QString::fromUtf8(error)).toStdString(), key) << error;
    }
}

TEST(FeedLabels, StationLineFlagsShareAndMapSearch) {
    FeedFixture fixture;
    // A whitespace-only name counts as no name, so the label falls back to the station id, cut to
    // its first 8 characters (a 5-character id stays whole).
    FuelPost post = makePost("p");
    post.stationName = QStringLiteral("   ");
    post.stationId = QStringLiteral("ab12c");
    EXPECT_EQ(feed_format::stationLabel(post), "Station #ab12c");
    post.stationId = QStringLiteral("0123456789abcdef");
    EXPECT_EQ(feed_format::stationLabel(post), "Station #01234567");
    // A real name is trimmed and used alone, without the id.
    post.stationName = QStringLiteral("  Лукойл 5 ");
    EXPECT_EQ(feed_format::stationLabel(post), "Лукойл 5");
    post.stationName.reset();
    post.stationId = QStringLiteral("  ");
    EXPECT_EQ(feed_format::stationLabel(post), fixture.t("map.no_data"));
    // Guards the previous check: it must compare with loaded translated text, not an echoed
    // missing key.
    EXPECT_NE(fixture.t("map.no_data"), "map.no_data");

    // The feed's flags follow the chat list's one rule: a two-character code with a digit is
    // shifted like a letter.
    EXPECT_EQ(flagEmoji(QStringLiteral(" ru ")), "🇷🇺");
    // The lowercase letter is uppercased first, and the digit is offset from 'A' just like a
    // letter would be.
    EXPECT_EQ(flagEmoji(QStringLiteral("k7")), QString::fromUcs4(U"\U0001F1F0\U0001F1DC"));
    // No code, a three-letter code and an empty code all get the globe.
    for (const auto& code : {std::optional<QString>(), std::optional<QString>("RUS"), std::optional<QString>("")}) {
        EXPECT_EQ(flagEmoji(code), "🌍");
    }

    post.city = QStringLiteral("Тверь");
    post.description.reset();
    // The parts are the station label, the city and the description joined by " · "; a missing
    // description still leaves the trailing separator before the newline and link.
    EXPECT_EQ(feed_format::shareText(post, "https://x.test"), fixture.t("map.no_data") + " · Тверь · \nhttps://x.test");

    // The base URL's trailing slash is not doubled, and whole-number coordinates keep ".0", as
    // shortestNumber below shows.
    EXPECT_EQ(feed_format::webMapSearchUrl("https://maps.test/", 55.0, 37.125).toString(QUrl::FullyEncoded),
              "https://maps.test/maps/search/?api=1&query=55.0,37.125");
    // The shortest digits that read back to the same double, so binary rounding error stays
    // visible; whole numbers keep a ".0".
    EXPECT_EQ(feed_format::shortestNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(feed_format::shortestNumber(-3), "-3.0");
}

TEST(FeedLabels, TypedTextIsCutToItsLimitAndChangesOnlyWhenDifferent) {
    // The answer is whether the field changed.
    struct Case {
        const char* before;
        const char* typed;
        qsizetype limit;
        const char* after;
    };
    // The typed text is cut to the limit in QString characters (each Cyrillic letter counts as
    // one); a cut that equals the current field, as in the third row, changes nothing and returns
    // false.
    for (const Case& c : {Case{"", "abc", 5, "abc"}, Case{"", "abcdef", 5, "abcde"}, Case{"abcde", "abcdefgh", 5, "abcde"},
                          Case{"abc", "abc", 5, "abc"}, Case{"abc", "", 5, ""}, Case{"", "Дизель", 3, "Диз"}}) {
        QString field = QString::fromUtf8(c.before);
        const QString after = QString::fromUtf8(c.after);
        const bool changes = field != after;
        EXPECT_EQ(feed_format::setLimitedText(field, QString::fromUtf8(c.typed), c.limit), changes) << c.typed;
        EXPECT_EQ(field, after) << c.typed;
    }

    // The post form tells its screen only about a change.
    FeedFixture fixture;
    CreatePostScreenState form(*fixture.container);
    int changes = 0;
    QObject::connect(&form, &CreatePostScreenState::changed, [&] { ++changes; });
    // Ten characters over the limit, so the first call cuts the text and emits one change.
    const QString tooLong(CreatePostScreenState::kDescriptionMaxLength + 10, QLatin1Char('x'));
    form.setDescription(tooLong);
    EXPECT_EQ(form.description.size(), CreatePostScreenState::kDescriptionMaxLength);
    // This longer text is cut to the same string as before, so no second signal fires.
    form.setDescription(tooLong + QStringLiteral("y"));
    EXPECT_EQ(changes, 1) << "the same text after the cut changes nothing";
}

TEST(FeedLabels, ReportFollowUpMailEncodesSubjectAndBody) {
    // The subject is "Feed report " followed by the post id; its '&' must be percent-encoded, or
    // it would split the query into another parameter.
    const QUrl mail = feed_sheets::reportFollowUpMail("support@korvanta.app", "post 1&x", "Ложь & спам\nстрока");
    EXPECT_EQ(mail.scheme(), "mailto");
    const QString encoded = mail.toString(QUrl::FullyEncoded);
    EXPECT_TRUE(encoded.startsWith("mailto:support@korvanta.app?subject=Feed%20report%20post%201%26x&body=")) << encoded.toStdString();
    // Spaces are encoded as %20, never left raw or written as '+'.
    EXPECT_FALSE(encoded.contains(' '));
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("body", QUrl::FullyDecoded), "Ложь & спам\nстрока");
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded), "Feed report post 1&x");
}

// ---- SOS -----------------------------------------------------------------------------------

TEST(FeedSos, RoomChoiceAndMessage) {
    using testing::room;
    // Rooms are matched by country code with surrounding spaces ignored; an empty user code
    // matches the room whose code is blank after trimming.
    const QList<ChatRoom> rooms{room("g", "global"), room("ru", "country", "RU"), room("kz", "country", " kz "),
                                room("blank", "country", "  ")};
    EXPECT_EQ(feed_format::pickRegionalRoom(rooms, " kz ")->id, "kz");
    EXPECT_EQ(feed_format::pickRegionalRoom(rooms, "RU")->id, "ru");
    EXPECT_EQ(feed_format::pickRegionalRoom(rooms, "")->id, "blank");
    // An unknown country falls back to the global room.
    EXPECT_EQ(feed_format::pickRegionalRoom(rooms, "DE")->id, "g");
    // With no global room the first room in the list is picked; an empty list gives no room at
    // all.
    EXPECT_EQ(feed_format::pickRegionalRoom({room("l", "local"), room("s", "station")}, "DE")->id, "l");
    EXPECT_FALSE(feed_format::pickRegionalRoom({}, "RU").has_value());

    // Urgency and fuel type are uppercased; blank details add no line, while real details are
    // trimmed and appended on their own line.
    EXPECT_EQ(feed_format::sosMessage("high", "petrol_95", "   "),
              "🆘 SOS | HIGH | PETROL_95\nНужна актуальная информация по топливу в этом регионе.");
    EXPECT_EQ(feed_format::sosMessage("medium", "petrol_92", " очередь у АЗС "),
              "🆘 SOS | MEDIUM | PETROL_92\nНужна актуальная информация по топливу в этом регионе.\nДетали: очередь у АЗС");
}

TEST(FeedSos, OpensTheRegionalRoomWithThePreparedMessageAndPostsNothing) {
    FeedFixture fixture;
    // The user's code " kz " must match the room coded "KZ", so the match ignores both spaces and
    // case.
    fixture.setUser(testing::user("me", QStringLiteral(" kz ")));
    fixture.chat->rooms = {ChatRoomListItem{testing::room("g", "global"), std::nullopt, 0},
                           ChatRoomListItem{testing::room("kz-room", "country", "KZ", "Казахстан чат"), std::nullopt, 0}};
    FeedScreenState state(*fixture.container);
    std::optional<ChatRoom> asked;
    QStringList pushed, notices;
    QObject::connect(&state, &FeedScreenState::sosDialogRequested, [&](const ChatRoom& r) { asked = r; });
    QObject::connect(&state, &FeedScreenState::pushRequested, [&](const QString& l) { pushed << l; });
    QObject::connect(&state, &FeedScreenState::noticeRequested, [&](const QString& n) { notices << n; });
    // The rooms are read asynchronously and the room arrives through the dialog signal, hence the
    // wait.
    state.startSosRequest();
    ASSERT_TRUE(waitUntil([&] { return asked.has_value(); }));
    EXPECT_EQ(asked->id, "kz-room");

    // Sending only navigates: the route carries the room name and the prepared text as query
    // parameters and shows a notice, while the post repository stays untouched.
    state.sendSos(*asked, "petrol_92", "medium", "");
    ASSERT_EQ(pushed.size(), 1);
    const platform::router::ParsedLocation location = platform::router::parseLocation(pushed[0]);
    EXPECT_EQ(location.path, "/chat/kz-room");
    EXPECT_EQ(location.queryParameters.value("name"), "Казахстан чат");
    EXPECT_EQ(location.queryParameters.value("prefill"),
              "🆘 SOS | MEDIUM | PETROL_92\nНужна актуальная информация по топливу в этом регионе.");
    EXPECT_EQ(notices.value(0), fixture.t("feed.sos_prefill_ready"));
    EXPECT_TRUE(fixture.posts->created.isEmpty());

    // No rooms: the notice and no dialog; a failed read: neither.
    asked.reset();
    fixture.chat->rooms.clear();
    state.startSosRequest();
    // An empty room list gives the second notice.
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices[1], fixture.t("feed.sos_no_room"));
    fixture.chat->roomsFailure = QStringLiteral("rooms failed");
    state.startSosRequest();
    // A failed read emits nothing, so there is no signal to wait for; a short fixed wait and an
    // unchanged count show that nothing arrived.
    QTest::qWait(50);
    EXPECT_EQ(notices.size(), 2);
    EXPECT_FALSE(asked.has_value());
}

// ---- filters -------------------------------------------------------------------------------

TEST(FeedFilters, OneTableOfFilterBlockedPositionAndStation) {
    DevicePosition viewer;
    viewer.latitude = 55.0;
    viewer.longitude = 37.0;
    // 30000 m due north of the viewer on the 6378137 m sphere.
    const double edge = 55.0 + 30000.0 / 6378137.0 * 180.0 / M_PI;
    // 0.1° north, about 11 km away, well inside the radius.
    FuelPost nearPost = makePost("near", "a", 55.1, 37.0);
    FuelPost onEdge = makePost("edge", "b", edge, 37.0);
    // About 0.1 m past the 30 km edge; together with onEdge this shows the radius bound is
    // inclusive.
    FuelPost pastEdge = makePost("past", "b", edge + 1e-6, 37.0);
    // A NaN latitude cannot pass the distance comparison, so it drops out under nearby but stays
    // under the other filters.
    FuelPost notANumber = makePost("nan", "c", std::numeric_limits<double>::quiet_NaN(), 37.0);
    FuelPost withId = makePost("with-id", "d");
    withId.stationId = QStringLiteral("s1");
    FuelPost nameOnly = makePost("name-only", "d");
    nameOnly.stationName = QStringLiteral("АЗС");
    // The station filter keeps a post with a real name even when its id is empty, but drops one
    // whose name is only spaces.
    nameOnly.stationId = QStringLiteral("");
    FuelPost blankName = makePost("blank-name", "d");
    blankName.stationName = QStringLiteral("   ");
    const QList<FuelPost> all{nearPost, onEdge, pastEdge, notANumber, withId, nameOnly, blankName};

    struct Case {
        const char* name;
        FeedFilter filter;
        QSet<QString> blocked;
        std::optional<DevicePosition> viewer;
        std::optional<FeedStationChoice> station;
        QStringList expected;
    };
    const QStringList everyone{"near", "edge", "past", "nan", "with-id", "name-only", "blank-name"};
    // The region filter narrows nothing locally, because the server filters by country; nearby
    // without a position yields an empty list, not every post; a chosen station is matched by id
    // alone, so a post with the same name but no id is dropped.
    const Case cases[] = {
        {"all", FeedFilter::allRussia, {}, std::nullopt, std::nullopt, everyone},
        {"region keeps all", FeedFilter::region, {}, viewer, std::nullopt, everyone},
        {"blocked under all", FeedFilter::allRussia, {"b", "d"}, std::nullopt, std::nullopt, {"near", "nan"}},
        {"nearby without position", FeedFilter::nearby, {}, std::nullopt, std::nullopt, {}},
        {"nearby: edge stays, NaN and beyond go", FeedFilter::nearby, {}, viewer, std::nullopt, {"near", "edge"}},
        {"nearby and blocked", FeedFilter::nearby, {"a"}, viewer, std::nullopt, {"edge"}},
        {"station without choice", FeedFilter::station, {}, std::nullopt, std::nullopt, {"with-id", "name-only"}},
        {"station chosen drops name-only", FeedFilter::station, {}, std::nullopt, FeedStationChoice{"s1", "АЗС"},
         {"with-id"}},
        {"station chosen and its author blocked", FeedFilter::station, {"d"}, viewer, FeedStationChoice{"s1", "x"}, {}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const FuelPost& post : filterFeedPosts(all, c.filter, c.blocked, c.viewer, c.station)) ids << post.id;
        EXPECT_EQ(ids, c.expected) << c.name;
    }

    // Only the region filter sends a country, and it sends the stored code unchanged, lowercase
    // included.
    EXPECT_EQ(feedRequestCountry(FeedFilter::region, QStringLiteral("ru")), QStringLiteral("ru"));
    EXPECT_FALSE(feedRequestCountry(FeedFilter::region, std::nullopt).has_value());
    EXPECT_FALSE(feedRequestCountry(FeedFilter::allRussia, QStringLiteral("RU")).has_value());
}

// ---- providers -----------------------------------------------------------------------------

class FeedProvidersTest : public ::testing::Test {
protected:
    // Waits for the provider's next completed value, so each read reflects the latest refetch.
    QList<FuelPost> read() {
        return waitFor(platform::state::readFuture(fixture.container.get(), liveFeedPostsProvider));
    }
    FeedFixture fixture;
};

TEST_F(FeedProvidersTest, RegionAsksForTheUsersCodeAsStoredAndFollowsTheUser) {
    fixture.posts->posts = {makePost("p1")};
    // The listener keeps the provider alive, so filter and user changes refetch it instead of
    // disposing it.
    auto keep = fixture.container->listen(liveFeedPostsProvider, [](const auto&) {});
    fixture.container->set(feedFilterProvider, FeedFilter::region);
    // While the user is still loading, the region request goes out without a country.
    fixture.setUser(std::nullopt, true);  // still loading: like all Russia
    read();
    EXPECT_EQ(fixture.posts->feedCountries.last(), std::nullopt);
    fixture.setUser(testing::user("me", QStringLiteral("ru ")));
    // Flushing makes the user change reach the feed provider before the next read.
    fixture.container->flush();
    read();
    // The code is sent exactly as stored, with its trailing space.
    EXPECT_EQ(fixture.posts->feedCountries.last(), QStringLiteral("ru "));
    fixture.container->set(feedFilterProvider, FeedFilter::allRussia);
    read();
    EXPECT_EQ(fixture.posts->feedCountries.last(), std::nullopt);
}

TEST_F(FeedProvidersTest, NearbyReadsTheLastKnownFixOrNothing) {
    // The "close" post is about 1.1 km from the fix and "far" about 111 km, so only the first is
    // nearby.
    fixture.posts->posts = {makePost("close", "a", 55.01, 37.0), makePost("far", "a", 56.0, 37.0)};
    auto keepPosition = fixture.container->listen(feedViewerPositionProvider, [](const auto&) {});
    auto keep = fixture.container->listen(liveFeedPostsProvider, [](const auto&) {});
    fixture.container->set(feedFilterProvider, FeedFilter::nearby);
    fixture.location.lastKnown = testing::position(55.0, 37.0);
    QStringList ids;
    for (const FuelPost& post : read()) ids << post.id;
    EXPECT_EQ(ids, QStringList{"close"});
    EXPECT_EQ(fixture.location.currentCalls, 0) << "the last known fix suffices";

    // Permission refused after asking: no position, an empty list, never an error.
    fixture.location.permission = QStringLiteral("denied");
    fixture.location.requested = QStringLiteral("denied");
    // Both providers are invalidated so the next read asks for permission and a position again
    // instead of reusing the cached fix.
    fixture.container->invalidate(feedViewerPositionProvider);
    fixture.container->invalidate(liveFeedPostsProvider);
    EXPECT_TRUE(read().isEmpty());
    // A plain "denied" permission is asked for once; the refusal then leads to an empty list.
    EXPECT_EQ(fixture.location.calls("requestPermission"), 1);

    // No last fix: the current one, asked with medium accuracy and a 12 s limit.
    fixture.location.permission = QStringLiteral("whileInUse");
    // An empty QVariant means the platform has no last fix, forcing a current-position call.
    fixture.location.lastKnown = QVariant();
    fixture.location.current = testing::position(56.0, 37.0);
    fixture.container->invalidate(feedViewerPositionProvider);
    fixture.container->invalidate(liveFeedPostsProvider);
    ids.clear();
    for (const FuelPost& post : read()) ids << post.id;
    EXPECT_EQ(ids, QStringList{"far"});
    const auto& call = fixture.location.channel.calls.last();
    EXPECT_EQ(call.method, "getCurrentPosition");
    EXPECT_EQ(call.arguments.toMap().value("accuracy").toString(), "medium");
}

TEST_F(FeedProvidersTest, RealtimeInsertsRefreshWhileWatchedAndTheChannelCloses) {
    fixture.posts->posts = {makePost("p1")};
    {
        auto realtime = fixture.container->listen(feedRealtimeProvider, [](const auto&) {});
        auto keep = fixture.container->listen(liveFeedPostsProvider, [](const auto&) {});
        read();
        EXPECT_EQ(fixture.posts->subscriptions, 1);
        const qsizetype before = fixture.posts->feedCountries.size();
        fixture.posts->posts.prepend(makePost("p2"));
        // Two inserts arrive, but only the list read afterwards matters; the refreshes may be
        // merged, so the test only requires at least one new fetch.
        fixture.posts->newRow(QJsonObject{{"id", "p2"}});
        fixture.posts->newRow(QJsonObject{{"id", "p3"}});
        EXPECT_EQ(read().first().id, "p2");
        EXPECT_GE(fixture.posts->feedCountries.size(), before + 1);
    }
    // Nothing watches any more: the subscription goes on the next turn.
    QTest::qWait(20);
    // Disposal of the unwatched providers is deferred, so the event loop must run and the
    // container must flush before the unsubscription is counted.
    fixture.container->flush();
    EXPECT_EQ(fixture.posts->unsubscriptions, 1);
}

TEST_F(FeedProvidersTest, BlockingHidesTheAuthorAndReportFailureDoesNotMatter) {
    fixture.posts->posts = {makePost("p1", "troll"), makePost("p2", "friend")};
    // The report that goes with a block fails, yet the block still hides the author and shows its
    // notice.
    fixture.posts->reportFailure = QStringLiteral("offline");
    auto keep = fixture.container->listen(liveFeedPostsProvider, [](const auto&) {});
    read();
    FeedScreenState state(*fixture.container);
    QStringList notices;
    QObject::connect(&state, &FeedScreenState::noticeRequested, [&](const QString& n) { notices << n; });
    state.blockAuthor(fixture.posts->posts[0]);
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices[0], fixture.t("common.user_blocked"));
    // The attempt is recorded as post id, reason and text separated by colons.
    EXPECT_EQ(fixture.posts->reports, QStringList{"p1:abuse:User blocked from feed by recipient"});
    QStringList ids;
    for (const FuelPost& post : read()) ids << post.id;
    EXPECT_EQ(ids, QStringList{"p2"});
}

TEST_F(FeedProvidersTest, NearbyFilterNeedsTheServiceAndPermission) {
    FeedScreenState state(*fixture.container);
    QStringList notices;
    QObject::connect(&state, &FeedScreenState::noticeRequested, [&](const QString& n) { notices << n; });
    fixture.location.serviceEnabled = false;
    // With location services off, the filter stays on all Russia and the user is told to enable
    // location.
    state.selectFilter(FeedFilter::nearby);
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices[0], fixture.t("map.enable_location_in_settings"));
    EXPECT_EQ(fixture.container->read(feedFilterProvider), FeedFilter::allRussia);

    fixture.location.serviceEnabled = true;
    // A permanent denial is never asked again; the filter stays unchanged and the access notice is
    // shown.
    fixture.location.permission = QStringLiteral("deniedForever");
    state.selectFilter(FeedFilter::nearby);
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices[1], fixture.t("map.location_access_denied"));
    EXPECT_EQ(fixture.location.calls("requestPermission"), 0);

    // A plain denial is asked once, and the filter switches to nearby once that request returns.
    fixture.location.permission = QStringLiteral("denied");
    state.selectFilter(FeedFilter::nearby);
    ASSERT_TRUE(waitUntil([&] { return fixture.container->read(feedFilterProvider) == FeedFilter::nearby; }));
    EXPECT_EQ(fixture.location.calls("requestPermission"), 1);
}

// ---- station search ------------------------------------------------------------------------

TEST(FeedStationPicker, OnlyTheNewestQueryPublishesAndShortQueriesClear) {
    FeedFixture fixture;
    // Both stations share coordinates; only the ids tell the two answers apart.
    FuelStation slow(QStringLiteral("s-slow"), QStringLiteral("Старая"), 55, 37, DateTime::nowUtc());
    FuelStation fast(QStringLiteral("s-fast"), QStringLiteral("Новая"), 55, 37, DateTime::nowUtc());
    fixture.stations->results.insert("ла", {slow});
    fixture.stations->results.insert("лук", {fast});
    // The search for "ла" blocks at the gate until it is opened, so it finishes after the newer
    // query.
    fixture.stations->heldSearches.insert("ла");
    StationPickerState picker(*fixture.container);
    // The query is trimmed before searching, as the recorded searches show.
    picker.setQueryText(" ла ");
    picker.setQueryText("лук");
    // Loading ends when the newest query answers, even while the older one is still held.
    ASSERT_TRUE(waitUntil([&] { return !picker.loading; }));
    // The older, slower answer arrives and is dropped.
    fixture.stations->searchGate.open();
    ASSERT_TRUE(waitUntil([&] { return fixture.stations->searchGate.waiting() == 0; }));
    ASSERT_EQ(picker.stations.size(), 1);
    EXPECT_EQ(picker.stations[0].id, "s-fast");

    // A one-character query clears the results without searching and shows no empty text; so does
    // a whitespace-only query.
    picker.setQueryText("л");
    EXPECT_TRUE(picker.stations.isEmpty());
    EXPECT_FALSE(picker.showsEmptyText());
    picker.setQueryText("zz");
    ASSERT_TRUE(waitUntil([&] { return !picker.loading; }));
    EXPECT_TRUE(picker.showsEmptyText());
    picker.setQueryText("   ");
    EXPECT_FALSE(picker.showsEmptyText());
    // "л" and the blank query never reached the repository.
    EXPECT_EQ(fixture.stations->searches, (QStringList{"ла", "лук", "zz"}));

    StationPickerRow row{QStringLiteral(" ул. Ленина, 1 "), std::nullopt, std::nullopt, QStringLiteral("RUS"), "id", "n"};
    // The subtitle is the flag line, then the trimmed address; "RUS" gets the globe and no code
    // leaves the first line empty.
    EXPECT_EQ(row.subtitle(), "🌍\nул. Ленина, 1");
    row.countryCode.reset();
    EXPECT_EQ(row.subtitle(), "\nул. Ленина, 1");
    // Choosing stores the row's id and name as the selected station; reset clears it.
    picker.choose(row);
    EXPECT_EQ(fixture.container->read(feedSelectedStationProvider), (FeedStationChoice{"id", "n"}));
    picker.reset();
    EXPECT_FALSE(fixture.container->read(feedSelectedStationProvider).has_value());
}

// ---- post form -----------------------------------------------------------------------------

TEST(CreatePostRules, RoundingProfileAndStationFields) {
    FeedFixture fixture;
    CreatePostScreenState form(*fixture.container);
    // The default wait is 15 minutes; 12.5 rounds half up to 13.
    EXPECT_EQ(form.roundedWaitMinutes(), 15);
    form.waitMinutes = 12.5;
    EXPECT_EQ(form.roundedWaitMinutes(), 13);
    // Set values are clamped to 0 through 300.
    form.setWaitMinutes(302);
    EXPECT_EQ(form.waitMinutes, 300);
    form.setWaitMinutes(-4);
    EXPECT_EQ(form.waitMinutes, 0);

    AppUser u = testing::user("me");
    // A complete profile needs a user with a non-blank bio and an avatar.
    EXPECT_TRUE(CreatePostScreenState::isProfileComplete(u));
    u.bio = QStringLiteral("   ");
    EXPECT_FALSE(CreatePostScreenState::isProfileComplete(u));
    u = testing::user("me");
    u.avatarUrl.reset();
    EXPECT_FALSE(CreatePostScreenState::isProfileComplete(u));
    EXPECT_FALSE(CreatePostScreenState::isProfileComplete(std::nullopt));

    form.latitude = 55.123456789;
    form.longitude = 37.5;
    // Both coordinates are shown with five decimals.
    EXPECT_EQ(form.coordinatesLine(), QStringLiteral("55.12346, 37.50000"));
    form.setDescription("   ");
    // Station id and name are trimmed, the country code is trimmed and uppercased, and empty or
    // blank text becomes absent; the wait is 0 because -4 was clamped above.
    NewPost post = form.newPost(QJsonObject{{"id", " s1 "}, {"name", " Лукойл "}, {"country_code", " ru "}, {"city", ""}});
    EXPECT_EQ(post.stationId, QStringLiteral("s1"));
    EXPECT_EQ(post.stationName, QStringLiteral("Лукойл"));
    EXPECT_EQ(post.countryCode, QStringLiteral("RU"));
    EXPECT_FALSE(post.city.has_value());
    EXPECT_FALSE(post.description.has_value());
    EXPECT_FALSE(post.fuelLimitLiters.has_value());
    EXPECT_EQ(post.fuelType, "petrol_92");
    EXPECT_EQ(post.fuelStatus, "available");
    EXPECT_EQ(post.waitTimeMinutes, 0);
    // A station object without fields leaves all station fields absent.
    post = form.newPost(QJsonObject{});
    EXPECT_FALSE(post.stationId.has_value());
    EXPECT_FALSE(post.countryCode.has_value());
}

}  // namespace
}  // namespace korvanta
