// The chat pages' pure rules as tables: the room order, the multilingual search, the flag rule,
// the tile's time and values, the SOS request, the reply mention and the send-error notices.
#include "features/chat/presentation/screens/chat_list_screen.h"
#include "features/chat/presentation/state/chat_list_screen_state.h"
#include "features/chat/presentation/state/chat_room_screen_state.h"
#include "chat_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using testing::makeItem;
using testing::makeMessage;
using testing::makeRoom;

// Flattens the sorted items to their room ids, so a whole order is compared in one EXPECT_EQ and a
// failure prints both lists.
QStringList ids(const QList<ChatRoomListItem>& items) {
    QStringList list;
    for (const auto& item : items) list << item.room.id;
    return list;
}

// With no pins the global room leads and the rest follow by latest activity, whatever their kind:
// new (base), quiet (created base minus one day, no message), old (base minus three days), pinNew
// (minus five), pinOld (minus ten).
TEST(ChatListRules, SortPutsGlobalFirstThenPinnedThenByActivity) {
    // A fixed UTC base keeps every offset a whole number of days, so the expected order never
    // depends on the clock.
    const DateTime base = DateTime::utc(2025, 3, 1, 12);
    const QList<ChatRoomListItem> rooms{
        makeItem(makeRoom("old", "local", "RU", "Old", 1, base.addDays(-3))),
        makeItem(makeRoom("new", "local", "RU", "New", 1, base)),
        // No message: sorted by its creation time, between the two above.
        makeItem(makeRoom("quiet", "local", "RU", "Quiet", 1, std::nullopt, base.addDays(-1))),
        makeItem(makeRoom("pinOld", "country", "DE", "Pinned old", 1, base.addDays(-10))),
        makeItem(makeRoom("pinNew", "country", "US", "Pinned new", 1, base.addDays(-5))),
        makeItem(makeRoom("global", "global", std::nullopt, "Global", 1, base.addDays(-20))),
    };
    struct Case {
        QStringList pinned;
        QStringList expected;
    };
    // In the second row both pinned rooms move up behind the global room, and pinNew comes before
    // pinOld by activity even though the pin list names pinOld first.
    for (const Case& c : {Case{{}, {"global", "new", "quiet", "old", "pinNew", "pinOld"}},
                          Case{{"pinOld", "pinNew"}, {"global", "pinNew", "pinOld", "new", "quiet", "old"}},
                          // A pinned global room is first anyway.
                          Case{{"global", "old"}, {"global", "old", "new", "quiet", "pinNew", "pinOld"}}}) {
        // The pin list is streamed with the failure so the message shows which row broke.
        EXPECT_EQ(ids(ChatListScreenState::sortRooms(rooms, c.pinned)), c.expected) << c.pinned.join(',').toStdString();
    }
}

// A room matches through its name, its preview text, or the country aliases of its country code,
// after the query is trimmed and compared without regard to case.
TEST(ChatListRules, SearchKnowsCountryAndCityAliases) {
    const auto us = makeItem(makeRoom("us", "country", "US", "United States"));
    const auto colombo = makeItem(makeRoom("lk", "local", "LK", "COLOMBO drivers"));
    const auto karachi = makeItem(makeRoom("pk", "local", std::nullopt, "Karachi"));
    const auto previewed = makeItem(makeRoom("p", "station", std::nullopt, "АЗС"), QStringLiteral("Дизель ЕСТЬ"));
    struct Case {
        ChatRoomListItem item;
        QString query;
        bool matches;
    };
    // "  USA " passes only once its spaces are trimmed and its case folded; karachi has no country
    // code, so a country name cannot reach it; previewed matches on its preview "Дизель ЕСТЬ" in
    // another case; a blank query matches every room.
    const QList<Case> cases{
        {us, "сша", true},
        {us, "  USA ", true},
        {us, "germany", false},
        {colombo, QString::fromUtf16(u"\u0B95\u0BCA\u0BB4\u0BC1\u0BAE\u0BCD\u0BAA\u0BC1"), true},  // Tamil "Colombo"
        {colombo, "sri lanka", true},
        {colombo, QString::fromUtf16(u"\u0DC1\u0DCA\u200D\u0DBB\u0DD3"), true},  // Sinhala with the joiner
        {karachi, QString::fromUtf16(u"\u043A\u0430\u0440\u0430\u0447\u0456"), true},  // Cyrillic "і"
        {karachi, "пакистан", false},  // no country code: no country aliases
        {previewed, "дизель есть", true},
        {previewed, "   ", true},  // only spaces: every room
        {previewed, "бензин", false},
    };
    // Room id and query go into the message so a failing alias can be found in the table.
    for (const Case& c : cases) {
        EXPECT_EQ(ChatListScreenState::matchesQuery(c.item, c.query), c.matches)
            << c.item.room.id.toStdString() << " / " << c.query.toStdString();
    }
}

// A code is trimmed and upper-cased before it becomes a flag, so " ru " gives the same flag as
// "RU"; three letters, an empty code or no code give the globe.
TEST(ChatListRules, FlagEmoji) {
    struct Case {
        std::optional<QString> code;
        QString expected;
    };
    // The globe is the fallback mark for any code that yields no flag.
    const QString globe = QStringLiteral("🌍");
    for (const Case& c : {Case{QStringLiteral(" ru "), QStringLiteral("🇷🇺")}, Case{QStringLiteral("de"), QStringLiteral("🇩🇪")},
                          Case{QStringLiteral("RUS"), globe}, Case{QStringLiteral(""), globe}, Case{std::nullopt, globe},
                          Case{QStringLiteral("A1"), QString::fromUcs4(U"\U0001F1E6\U0001F1D6")}}) {
        EXPECT_EQ(flagEmoji(c.code), c.expected) << c.code.value_or("(none)").toStdString();
    }
}

// The same local date shows the clock; any other date shows day.month, so one day back at 23:59
// gives "09.06" and the same day and month a year earlier gives "10.06".
TEST(ChatListRules, RoomTimeIsClockTodayAndDayMonthOtherwise) {
    // Now is passed in rather than read, so "today" is fixed at 10 June 2025 local.
    const DateTime now = DateTime::local(2025, 6, 10, 18, 30);
    struct Case {
        std::optional<DateTime> time;
        QString expected;
    };
    for (const Case& c : {Case{std::nullopt, ""}, Case{DateTime::local(2025, 6, 10, 9, 5), "09:05"},
                          Case{DateTime::local(2025, 6, 9, 23, 59), "09.06"},
                          Case{DateTime::local(2024, 6, 10, 9, 5), "10.06"},
                          Case{DateTime::local(2025, 5, 3, 12, 0), "03.05"}}) {
        EXPECT_EQ(ChatListScreenState::formatRoomTime(c.time, now), c.expected);
    }
}

// Each room type picks its own icon, colour and mark; an unknown type such as "club" gets the grey
// chat bubble.
TEST(ChatListRules, TileValuesByRoomKind) {
    const DateTime now = DateTime::local(2025, 6, 10, 18, 30);
    struct Case {
        ChatRoomListItem item;
        CommunityIcon icon;
        QRgb color;
        QString mark;
        QString secondLine;
    };
    // Country code "ru" in lower case still gives its flag; a country room with 0 members shows
    // the open-room subtitle; a blank prection of two spaces falls back to the member line; a
    // station's preview replaces it.
    const QList<Case> cases{
        {makeItem(makeRoom("g", "global", std::nullopt, "Global", 5)), CommunityIcon::globe, 0xFFFF6200, "🌐",
         "chat.members"},
        {makeItem(makeRoom("c", "country", "ru", "Russia", 0)), CommunityIcon::flag, 0xFF2196F3, "🇷🇺",
         "chat.open_room_subtitle"},
        {makeItem(makeRoom("l", "local", "KZ", "Almaty", 2), QStringLiteral("  ")), CommunityIcon::flag, 0xFF4CAF50, "🇰🇿",
         "chat.members"},
        {makeItem(makeRoom("s", "station", std::nullopt, "АЗС", 2), QStringLiteral("Есть АИ-95")), CommunityIcon::fuelPump,
         0xFF4CAF50, "⛽", "Есть АИ-95"},
        {makeItem(makeRoom("d", "direct", std::nullopt, "Ivan", 0)), CommunityIcon::person, 0xFFFF8A3D, "👤",
         "chat.direct_subtitle"},
        {makeItem(makeRoom("x", "club", std::nullopt, "Club", 2)), CommunityIcon::chatBubble, 0xFFB0B0B0, "💬",
         "chat.members"},
    };
    for (const Case& c : cases) {
        // The first flag is pinned and the second is edit mode, as the unread and read checks
        // below show.
        const ChatRoomTileData data = chatRoomTileData(c.item, false, false, now);
        EXPECT_EQ(data.icon, c.icon) << c.item.room.id.toStdString();
        EXPECT_EQ(data.color.rgba(), c.color) << c.item.room.id.toStdString();
        EXPECT_EQ(data.mark, c.mark) << c.item.room.id.toStdString();
        EXPECT_EQ(data.secondLine(), c.secondLine) << c.item.room.id.toStdString();
    }
    // Unread state: colours, badge and state text.
    const auto unread = chatRoomTileData(makeItem(makeRoom("u", "local"), std::nullopt, 12), true, false, now);
    EXPECT_TRUE(unread.hasUnread());
    EXPECT_EQ(unread.unreadStateText, "chat.unread_state");
    EXPECT_TRUE(unread.pinned);
    ChatRoomTile unreadTile(unread);
    // An unread room draws its time in the accent orange, the same value the global tile uses; the
    // read tile below uses grey.
    EXPECT_EQ(unreadTile.timeColor().rgba(), 0xFFFF6200);
    const auto read = chatRoomTileData(makeItem(makeRoom("r", "local")), false, true, now);
    EXPECT_EQ(read.unreadStateText, "chat.read_state");
    EXPECT_FALSE(read.longPressEnabled);  // edit mode: no context menu
    ChatRoomTile readTile(read);
    EXPECT_EQ(readTile.timeColor().rgba(), 0xFF757575);
}

// Target order: the room for the given country code, RU when no code is given, then the global
// room, then the first room, and nothing for an empty list.
TEST(ChatListRules, SosTargetAndRequest) {
    const auto global = makeItem(makeRoom("g", "global", std::nullopt, "Global"));
    const auto russia = makeItem(makeRoom("ru", "country", "ru", "Russia"));
    const auto germany = makeItem(makeRoom("de", "country", "DE", "Germany"));
    const auto local = makeItem(makeRoom("l", "local", "RU", "Moscow"));
    struct Case {
        QList<ChatRoomListItem> rooms;
        std::optional<QString> country;
        std::optional<QString> expected;
    };
    // The "de" row finds a room stored as "DE", and the no-code row finds one stored as "ru", so
    // codes are compared without regard to case.
    const QList<Case> cases{
        {{global, germany, russia}, std::nullopt, "ru"},       // no code: RU
        {{global, germany, russia}, QStringLiteral("de"), "de"},
        {{local, global, germany}, QStringLiteral("FR"), "g"},  // no country room: the global one
        {{local, germany}, QStringLiteral("FR"), "l"},          // else the first
        {{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto target = ChatListScreenState::sosTarget(c.rooms, c.country);
        // The found item is reduced to its id so found and not-found rows compare as one optional
        // value.
        EXPECT_EQ(target ? std::optional<QString>(target->room.id) : std::nullopt, c.expected);
    }
    // The fuel is upper-cased, and details made only of spaces are trimmed to nothing, which drops
    // the "Детали" line.
    EXPECT_EQ(ChatListScreenState::sosRequestText("diesel", "  "),
              "🆘 SOS | DIESEL\nНужна актуальная информация по топливу в регионе.");
    EXPECT_EQ(ChatListScreenState::sosRequestText("petrol_95", " у Лукойла "),
              "🆘 SOS | PETROL_95\nНужна актуальная информация по топливу в регионе.\nДетали: у Лукойла");
    // The stored room name goes in the query, and the request as the prefill.
    const QString location = ChatListScreenState::sosLocation(russia, "diesel", "");
    EXPECT_TRUE(location.startsWith("/chat/ru?name=Russia&prefill=")) << location.toStdString();
}

// An empty composer gets the bare mention; other text is trimmed and put after the mention; text
// already starting with that mention and more words returns no change.
TEST(ChatRoomRules, ReplyMention) {
    struct Case {
        QString composer;
        QString name;
        std::optional<QString> expected;
    };
    for (const Case& c : {Case{"", "Анна", "@Анна"}, Case{"есть дизель?  ", "Анна", "@Анна есть дизель?"},
                          Case{"@Анна уже", "Анна", std::nullopt}, Case{"@Анна", "Анна", "@Анна @Анна"}}) {
        EXPECT_EQ(ChatRoomScreenState::replyMention(c.composer, c.name), c.expected) << c.composer.toStdString();
    }
}

// Keys come from words found anywhere in the failure text, so the PostgrestException wrapper still
// yields the flood notice; "flood and banned" shows flood is tested before banned; anything
// unknown gives the generic send failure.
TEST(ChatRoomRules, SendErrorNotices) {
    struct Case {
        QString failure;
        QString key;
    };
    for (const Case& c : {Case{"PostgrestException(message: FLOOD, code: P0001)", "chat.error_flood"},
                          Case{"duplicate", "chat.error_duplicate"}, Case{"links_not_allowed", "chat.error_links"},
                          Case{"invalid_content_length", "chat.error_length"}, Case{"banned", "chat.error_banned"},
                          Case{"flood and banned", "chat.error_flood"}, Case{"timeout", "chat.send_failed"}}) {
        EXPECT_EQ(ChatRoomScreenState::sendErrorKey(c.failure), c.key) << c.failure.toStdString();
    }
}

// A message time is shown on the local clock as zero-padded hours and minutes.
TEST(ChatRoomRules, MessageTimeIsLocalClock) {
    const auto message = makeMessage("m", "u", "x", DateTime::local(2025, 1, 2, 7, 4));
    EXPECT_EQ(ChatRoomScreenState::formatTime(message), "07:04");
}

}  // namespace
}  // namespace korvanta
