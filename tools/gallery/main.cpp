// The screen gallery: every route of the application rendered offscreen to PNG, in three
// sessions: signed out, signed in without the terms accepted, and signed in. It needs no
// backend: the session facts the router reads and the repositories the pages use are
// replaced by stand-ins in the provider container, and the boxes live in a temporary folder.
// Usage: korvanta_gallery [<output folder>]   (default: <build folder>/gallery)
// Each session gets a subfolder; index.txt lists every requested location, the location the
// redirect led to and the picture.
#include "app.h"
#include "road_gallery.h"
#include "companions_gallery.h"
#include "core/theme/motion.h"
#include "features/admin/presentation/state/moderation_screen_state.h"
#include "features/auth/data/auth_repository.h"
#include "features/loyalty/data/loyalty_repository.h"
#include "features/loyalty/presentation/widgets/loyalty_flip_card.h"
#include "features/map/presentation/providers/map_tile_providers.h"
#include "features/map/presentation/screens/map_screen.h"
#include "features/map/presentation/state/map_screen_state.h"
#include "features/obd/data/obd_ble_service.h"
#include "features/obd/data/obd_repository.h"
#include "features/obd/presentation/screens/obd_connect_screen.h"
#include "features/obd/presentation/state/obd_connect_screen_state.h"
#include "plugins/bluetooth_le/bluetooth_le_plugin.h"
#include "plugins/bluetooth_le/simulated_elm327.h"
#include "runtime/binary_messenger.h"
#include "platform/async/wait_for.h"
#include "platform/core/exception.h"
#include "platform/boxes/box_helper.h"
#include "platform/boxes/box_store.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "routing/app_router.h"
#include "shared/repositories/post_repository.h"
#include "shared/repositories/chat_repository.h"
#include "shared/repositories/notification_repository.h"
#include "shared/repositories/fuel_hero_repository.h"
#include "shared/repositories/user_repository.h"
// The chat pages' sample records, the same their tests build.
#include "tests/app/features/chat/chat_test_support.h"
#include "tests/app/features/road/presentation/road_samples.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace korvanta {
namespace {

// Counts for the welcome page; the last activity goes nowhere.
class GalleryUserRepository : public UserRepository {
public:
    // Fixed figures for the welcome page's counters.
    Task<PlatformStats> getPlatformStats() override { co_return PlatformStats{12840, 317}; }
    Task<void> updateLastActive() override { co_return; }
    // No signed-in profile is ever reported.
    Task<std::optional<AppUser>> getCurrentUserProfile() override { co_return std::nullopt; }
    // The public profile page shows a driver.
    Task<std::optional<AppUser>> getUserById(QString userId) override {
        // Echoes the requested id with one fixed profile, so any profile location shows the same
        // driver.
        AppUser user;
        user.id = userId;
        user.displayName = QStringLiteral("Алексей Смирнов");
        user.username = QStringLiteral("alex_msk");
        user.bio = QStringLiteral("Езжу по Москве и области, отмечаю очереди и цены на АЗС.");
        user.fuelHeroBadge = FuelHeroBadge::expert;
        user.rating = 4.6;
        user.postsCount = 37;
        user.helpfulCount = 112;
        user.isVerified = true;
        co_return user;
    }
};

// The fuel-hero tab's figures.
class GalleryFuelHeroRepository : public FuelHeroRepository {
public:
    // Fixed dashboard figures.
    Task<FuelHeroDashboard> getDashboard() override { co_return FuelHeroDashboard{34, 3, 2}; }
    // One approved proof worth 10 and one pending worth 0.
    Task<QList<FuelHeroProof>> getProofHistory() override {
        co_return QList<FuelHeroProof>{{QStringLiteral("public_post_large"), QStringLiteral("approved"), 10},
                                       {QStringLiteral("video_short"), QStringLiteral("pending"), 0}};
    }
    // The argument is ignored; the second material comes from FuelHeroRepository's own
    // builtInMaterial for the given language and link.
    Task<QList<FuelHeroMaterial>> getMaterials(QString) override {
        co_return QList<FuelHeroMaterial>{
            {QStringLiteral("poster_a4"), QStringLiteral("Плакат А4 для АЗС"), QStringLiteral("Плакат с QR-кодом приложения"),
             QStringLiteral("https://example.com/poster.png")},
            FuelHeroRepository::builtInMaterial(QStringLiteral("ru"), QStringLiteral("https://korvanta.app"))};
    }
    // Three leaderboard rows, in descending order of score.
    Task<QList<FuelHeroLeaderboardEntry>> getPublicLeaderboard() override {
        co_return QList<FuelHeroLeaderboardEntry>{{QStringLiteral("Дмитрий Орлов"), 120},
                                                  {QStringLiteral("Мария Иванова"), 60},
                                                  {QStringLiteral("Администратор Korvanta"), 40}};
    }
};

// The sign-in pages are only shown, never submitted.
class GalleryAuthRepository : public AuthRepository {
public:
    // No user is ever signed in through this repository; sign-in state comes from the router
    // session facts instead.
    std::optional<platform::supabase::User> currentUser() const override { return std::nullopt; }
};

// Chat rooms and one room's messages, so the chat pages show what a driver sees.
class GalleryChatRepository : public ChatRepository {
public:
    // A negative minutesAgo means the room has no last-message time (the station room passes -1);
    // otherwise the time is now minus that many minutes, so 60 * 30 places it 30 hours back.
    static ChatRoomListItem room(const QString& id, const QString& type, std::optional<QString> country,
                                 const QString& name, qint64 members, qint64 minutesAgo,
                                 std::optional<QString> preview, qint64 unread) {
        std::optional<DateTime> last;
        if (minutesAgo >= 0) last = DateTime::nowUtc().addSeconds(-minutesAgo * 60);
        return testing::makeItem(
            testing::makeRoom(id, type, std::move(country), name, members, last, DateTime::utc(2025, 1, 1)),
            std::move(preview), unread);
    }
    // Every message belongs to the room with the ...0001 id, which is the global room in
    // getChatRooms. The role defaults to "user", and m3 passes "business".
    static ChatMessage message(const QString& id, const QString& user, const QString& name, const QString& text,
                               qint64 minutesAgo, const QString& role = QStringLiteral("user")) {
        ChatMessage m = testing::makeMessage(id, user, text, DateTime::nowUtc().addSeconds(-minutesAgo * 60), name);
        m.roomId = QStringLiteral("00000000-0000-4000-8000-000000000001");
        m.userRole = role;
        return m;
    }
    // "me" is the same user id that messages m5 and m2 carry.
    QString signedInUserId() const override { return QStringLiteral("me"); }
    // Six rooms cover the global, country, local, station and direct types, with and without
    // previews and unread counts.
    Task<QList<ChatRoomListItem>> getChatRooms() override {
        co_return QList<ChatRoomListItem>{
            room("00000000-0000-4000-8000-000000000001", "global", std::nullopt, "Global chat", 1280, 3,
                 QStringLiteral("На М-4 у Воронежа дизель есть, очередь 10 минут"), 4),
            room("00000000-0000-4000-8000-000000000002", "country", "RU", "Russia", 860, 25,
                 QStringLiteral("Спасибо за SOS, подсказали АЗС"), 0),
            room("00000000-0000-4000-8000-000000000003", "local", "RU", "Moscow", 312, 60 * 30,
                 QStringLiteral("Кто видел бензовоз на МКАД?"), 12),
            room("00000000-0000-4000-8000-000000000004", "station", std::nullopt, "Лукойл, Тверская 12", 0, -1,
                 std::nullopt, 0),
            room("00000000-0000-4000-8000-000000000005", "direct", std::nullopt, "Анна", 2, 90,
                 QStringLiteral("До встречи на трассе!"), 1),
            room("00000000-0000-4000-8000-000000000006", "country", "KZ", "Kazakhstan", 95, 60 * 72, std::nullopt, 0),
        };
    }
    // The room id is ignored, so every room opens on the same five messages, listed from newest (1
    // minute ago) to oldest (40 minutes ago).
    Task<QList<ChatMessage>> getMessages(QString) override {
        co_return QList<ChatMessage>{
            message("m5", "me", "Я", "Спасибо! Еду туда", 1),
            message("m4", "u2", "Анна", "На Лукойле у Воронежа дизель есть, очередь минут десять", 3),
            message("m3", "u3", "АЗС Лукойл Воронеж", "Подтверждаем: ДТ и АИ-95 в наличии до вечера", 6,
                    QStringLiteral("business")),
            message("m2", "me", "Я", "Где на М-4 есть дизель?", 8),
            message("m1", "u4", "Борис", "Всем доброе утро, трасса свободна", 40),
        };
    }
    Task<void> markRoomRead(QString, std::optional<QString>) override { co_return; }
    // Returns a channel holding only the room id; the callback is never stored or called, so no
    // live messages arrive.
    std::shared_ptr<ChatRoomChannel> subscribeToRoom(QString roomId, MessageCallback) override {
        auto handle = std::make_shared<ChatRoomChannel>();
        handle->roomId = roomId;
        return handle;
    }
    Task<void> unsubscribeFromRoom(std::shared_ptr<ChatRoomChannel>) override { co_return; }
};

class GalleryNotificationRepository : public NotificationRepository {
public:
    // Timestamps are ISO 8601 strings relative to now. Two of the four notifications are unread,
    // matching getUnreadCount.
    Task<QList<QJsonObject>> getNotifications() override {
        const auto ago = [](qint64 minutes) { return DateTime::nowUtc().addSeconds(-minutes * 60).toIso8601(); };
        co_return QList<QJsonObject>{
            {{"type", "badge_earned"}, {"title", "Новый значок"}, {"body", "Вы получили значок «Эксперт»"},
             {"created_at", ago(12)}, {"is_read", false}},
            {{"type", "post_helpful"}, {"title", "Ваш отчёт полезен"}, {"body", "Анна отметила ваш отчёт как полезный"},
             {"created_at", ago(95)}, {"is_read", false}},
            {{"type", "post_reply"}, {"title", "Новый комментарий"}, {"body", "Спасибо, подтверждаю: дизель есть"},
             {"created_at", ago(60 * 26)}, {"is_read", true}},
            {{"type", "system"}, {"title", "Запрос получен"},
             {"body", "Мы ответим на почту в течение трёх дней. Если вопрос срочный, напишите в чат поддержки из "
                      "профиля, приложите снимок экрана и укажите номер станции"},
             {"created_at", ago(60 * 24 * 3)}, {"is_read", true}},
        };
    }
    Task<qint64> getUnreadCount() override { co_return 2; }
};

class GalleryModerationBackend : public ModerationBackend {
public:
    // Two chat reports and one post report; report c2 has neither details nor reporter_id, and c1
    // has an offset time where the others use Z.
    Task<ModerationReports> loadReports() override {
        ModerationReports reports;
        reports.chatReports = {
            QJsonObject{{"id", "c1"}, {"reason", "abuse"}, {"details", "Оскорбления в общем чате"},
                        {"created_at", "2025-03-04T10:05:00+03:00"}, {"reporter_id", "b2c3d4e5-0000"},
                        {"reporter", QJsonObject{{"display_name", "Борис"}}},
                        {"chat_messages", QJsonObject{{"content", "Ты ничего не понимаешь в дизелях"}, {"user_id", "a1b2-c3"},
                                                      {"room_id", "r1"}, {"users", QJsonObject{{"display_name", "Гость"}}}}}},
            QJsonObject{{"id", "c2"}, {"reason", "spam"}, {"created_at", "2025-03-04T08:40:00Z"},
                        {"reporter", QJsonObject{{"display_name", "Анна"}}},
                        {"chat_messages", QJsonObject{{"content", "Продам талоны на бензин дёшево"}, {"user_id", "d4e5-f6"},
                                                      {"room_id", "r1"}, {"users", QJsonObject{{"display_name", "Продавец"}}}}}},
        };
        reports.postReports = {QJsonObject{{"id", "p1"}, {"reason", "misinformation"}, {"reporter_id", "77aa88bb-1"},
                                           {"created_at", "2025-03-03T19:00:00Z"},
                                           {"reporter", QJsonObject{{"display_name", "Ирина"}}},
                                           {"reported_post", QJsonObject{{"description", "Бензина нет нигде"},
                                                                         {"user_id", "5566aabb-2"},
                                                                         {"fuel_status", "empty"},
                                                                         {"station_name", "Роснефть, М-10"}}}}};
        co_return reports;
    }
};
// A wallet with three cards (each barcode kind the back draws) and the programmes to add more.
class GalleryLoyaltyRepository : public LoyaltyRepository {
public:
    // Static so that renderFlipCardFaces can draw the same cards without a repository. The three
    // cards use the ean13, code128 and qrCode formats, and the third has an empty alias.
    static QList<UserLoyaltyCard> sampleCards() {
        const auto card = [](QString id, QString program, QString alias, QString color, QString barcode,
                             QString format, double discount, double cashback, double bank) {
            UserLoyaltyCard c;
            c.id = std::move(id);
            c.programName = std::move(program);
            c.cardAlias = std::move(alias);
            c.logoColor = std::move(color);
            c.barcode = std::move(barcode);
            c.barcodeFormat = std::move(format);
            c.discountPercent = discount;
            c.cashbackPercent = cashback;
            c.bankCashbackPercent = bank;
            return c;
        };
        return {card("c1", QStringLiteral("Лукойл"), QStringLiteral("Лукойл ···4419"), "#D32F2F", "4607001774419",
                     "ean13", 3, 1.5, 0),
                card("c2", QStringLiteral("СберСпасибо"), QStringLiteral("Основная"), "1B8A3A", "2202200012345678",
                     "code128", 0, 0, 5),
                card("c3", QStringLiteral("Газпромнефть"), QString(), "#0D47A1", "GPN-7704-5512-9900", "qrCode", 2, 1,
                     0)};
    }
    // Two programmes that can be added to the wallet.
    Task<QList<LoyaltyProgram>> fetchPrograms() override {
        co_return QList<LoyaltyProgram>{{"p1", "tatneft", QStringLiteral("Татнефть"), 2, 1},
                                        {"p2", "lukoil", QStringLiteral("Лукойл"), 3, 1.5}};
    }
    Task<QList<UserLoyaltyCard>> fetchUserCards() override { co_return sampleCards(); }
    // No personal price is offered for any station.
    Task<std::optional<PriceForYouResult>> priceForYou(QString) override { co_return std::nullopt; }
};

// Two vehicles and three logged trouble codes; writes go nowhere.
class GalleryObdRepository : public ObdRepository {
public:
    // The second vehicle has no mileage and is not primary.
    Task<QList<UserVehicle>> fetchVehicles() override {
        co_return QList<UserVehicle>{{QStringLiteral("v1"), QStringLiteral("Lada"), QStringLiteral("Vesta"), 2019, 48200, true},
                                     {QStringLiteral("v2"), QStringLiteral("Kia"), QStringLiteral("Rio"), 2015, std::nullopt, false}};
    }
    // Echoes the input as vehicle "v3" with no mileage; nothing is stored, so fetchVehicles still
    // answers two.
    Task<UserVehicle> addVehicle(bool isPrimary, QString make, QString model, std::optional<int> year) override {
        co_return UserVehicle{QStringLiteral("v3"), make, model, year, std::nullopt, isPrimary};
    }
    // Two codes carry no description and one does.
    Task<QList<ObdDtcEvent>> fetchRecentDtc() override {
        co_return QList<ObdDtcEvent>{{QStringLiteral("P0301"), std::nullopt},
                                     {QStringLiteral("P0171"), QStringLiteral("Бедная смесь, банк 1")},
                                     {QStringLiteral("U0100"), std::nullopt}};
    }
    Task<void> logDtcEvent(std::optional<QString>, QString) override { co_return; }
};

// The OBD pages with the simulated adapter connected: the hub with live values and the connect
// page after a connect, beside the session folders.
bool renderConnectedObd(KorvantaApp& app, ProviderContainer& container, const QString& outDir,
                        void (*settle)(int)) {
    // Each save is written as save() && saved, so every grab is still attempted after an earlier
    // one fails.
    bool saved = true;
    // Going to the hub first and then pushing the connect page leaves the hub beneath it in the
    // stack.
    app.router()->go(QStringLiteral("/obd"));
    app.router()->push(QStringLiteral("/obd/connect"));
    settle(150);
    ObdConnectScreen* screen = nullptr;
    // More than one connect screen may exist; the last visible one found is used.
    for (ObdConnectScreen* candidate : app.findChildren<ObdConnectScreen*>()) {
        if (candidate->isVisible()) screen = candidate;
    }
    // Without a visible screen nothing is grabbed and the call counts as failed.
    if (screen == nullptr) return false;
    // The device takes its id and name from the simulated adapter's constants, so connectTo
    // reaches the simulation set up in render; the third field is -52.
    const ObdBleDevice adapter{QString::fromLatin1(plugins::SimulatedElm327::kAdapterId),
                               QString::fromLatin1(plugins::SimulatedElm327::kAdapterName), -52};
    // The found list is filled directly, without a scan, and the connect starts at once.
    screen->state().foundAdapters = {adapter};
    screen->state().connectTo(adapter);
    // Waits while the state reports connecting, at most 300 rounds of 20 ms, about 6 seconds, then
    // settles once more before the grab.
    for (int i = 0; i < 300 && screen->state().connecting; ++i) settle(20);
    settle(150);
    saved = app.grab().save(outDir + QStringLiteral("/obd_connect_connected.png")) && saved;
    // Back on the hub, given 300 ms so live values can appear.
    app.router()->go(QStringLiteral("/obd"));
    settle(300);
    saved = app.grab().save(outDir + QStringLiteral("/obd_hub_connected.png")) && saved;
    // Waits for the disconnect before returning, so the service read from this container ends
    // without a connection.
    platform::async::waitFor(container.read(obdBleServiceProvider)->disconnect());
    return saved;
}

// The flip card's two faces, flat, beside the session folders.
bool renderFlipCardFaces(ProviderContainer& container, const QString& outDir) {
    // Same accumulation as in renderConnectedObd: every face is rendered and saved even after a
    // failure.
    bool saved = true;
    const auto cards = GalleryLoyaltyRepository::sampleCards();
    for (int i = 0; i < cards.size(); ++i) {
        // Each sample card is drawn front (false) and back (true) at width 388 and the card's
        // fixed height; files are numbered from 1, as loyalty_flip_card_1_front.png.
        LoyaltyFlipCard flip(container, cards[i]);
        flip.resize(388, LoyaltyFlipCard::kCardHeight);
        saved = flip.renderFace(false, 388).save(outDir + QStringLiteral("/loyalty_flip_card_%1_front.png").arg(i + 1)) && saved;
        saved = flip.renderFace(true, 388).save(outDir + QStringLiteral("/loyalty_flip_card_%1_back.png").arg(i + 1)) && saved;
    }
    // The back of a card for each symbology and length the wallet shows, at the list's width.
    const struct {
        const char* file;
        const char* format;
        const char* barcode;
    } backs[] = {
        {"ean13", "ean13", "4607001774419"},
        {"code128_short", "code128", "77012345678901"},
        {"code128_40_digits", "code128", "7701234567890123456789012345678901234567"},
        {"code128_40_letters", "manual", "LUKOIL-CLUB/7701-2345-6789-ABCD-EFGH-XYZ"},
        {"qr_60", "qrCode", "https://wallet.example.ru/c/7701234567890123?h=AB12XY&v=2&s1"},
    };
    for (const auto& back : backs) {
        // Starts from the first sample card so that only the barcode and its format differ between
        // pictures; "manual" is one of the formats tried.
        UserLoyaltyCard card = cards.first();
        card.barcode = QString::fromLatin1(back.barcode);
        card.barcodeFormat = QString::fromLatin1(back.format);
        LoyaltyFlipCard flip(container, card);
        flip.resize(388, LoyaltyFlipCard::kCardHeight);
        saved = flip.renderFace(true, 388).save(outDir + QStringLiteral("/loyalty_card_back_%1.png").arg(QLatin1String(back.file))) &&
                saved;
    }
    return saved;
}

// Fuel reports for the feed: a few authors, statuses and stations; `empty` answers none and
// `failing` fails like an unreachable backend.
class GalleryPostRepository : public PostRepository {
public:
    // loaded answers three posts, empty answers none and failing throws.
    enum class Mode { loaded, empty, failing };
    explicit GalleryPostRepository(Mode mode) : mode_(mode) {}
    Task<QList<FuelPost>> getFeedPosts(std::optional<QString>) override {
        // The throw happens before any post is built, with a network message as the error text.
        if (mode_ == Mode::failing) throw Exception(QStringLiteral("Network is unreachable"));
        QList<FuelPost> posts;
        if (mode_ == Mode::empty) co_return posts;
        const struct {
            const char* author;
            const char* badge;
            const char* station;
            const char* city;
            const char* status;
            const char* fuel;
            int wait;
            const char* text;
            int minutesAgo;
        } rows[] = {
            {"Алексей Смирнов", "expert", "Лукойл №214", "Москва", "queue", "petrol_95", 20,
             "Очередь из 8 машин, 95-й есть на всех колонках. Бензовоз приехал час назад, но дизель ещё не "
             "сливали, поэтому две крайние колонки закрыты. Кофе и туалет работают, на выезде к трассе ремонт, "
             "объезд через соседнюю улицу.",
             4},
            {"Ольга Петрова", "novice", "Роснефть, Ленинский пр.", "Санкт-Петербург", "available", "diesel", 0,
             "Дизель есть, очереди нет.", 37},
            {"Игорь Волков", "legend", "", "Казань", "empty", "petrol_92", 45, "92-го нет с утра, ждут бензовоз.", 190},
        };
        // n runs 1 to 3 and numbers the post, user and station ids, for example gallery-post-1 and
        // gallery-user-1.
        int n = 0;
        for (const auto& row : rows) {
            FuelPost post;
            post.id = QStringLiteral("gallery-post-%1").arg(++n);
            post.userId = QStringLiteral("gallery-user-%1").arg(n);
            post.userDisplayName = QString::fromUtf8(row.author);
            post.userFuelHeroBadge = QString::fromLatin1(row.badge);
            // An empty station string leaves stationName unset; the third row does this.
            if (*row.station) post.stationName = QString::fromUtf8(row.station);
            post.stationId = QStringLiteral("5f0c2a1e-%1").arg(n);
            post.city = QString::fromUtf8(row.city);
            post.countryCode = QStringLiteral("RU");
            post.fuelStatus = QString::fromLatin1(row.status);
            post.fuelType = QString::fromLatin1(row.fuel);
            post.waitTimeMinutes = row.wait;
            post.description = QString::fromUtf8(row.text);
            // Integer division gives 12, 6 and 4 helpful marks; comments count 1, 2 and 3, and
            // only the first post is verified.
            post.helpfulCount = 12 / n;
            post.commentsCount = n;
            post.isVerified = n == 1;
            // All posts share one position; createdAt is the row's minutesAgo before now.
            post.latitude = 55.75;
            post.longitude = 37.61;
            post.createdAt = DateTime::now().addSeconds(-60LL * row.minutesAgo);
            posts.append(post);
        }
        co_return posts;
    }
    // No subscription, so the feed gets no new rows while it is shown.
    std::unique_ptr<PostSubscription> subscribeToNewPosts(NewRowCallback) override { return nullptr; }

private:
    Mode mode_;
};

// name is also the session's subfolder name; signedIn and accepted feed the router facts.
struct Session {
    QString name;
    bool signedIn;
    bool accepted;
};

// The session facts the router reads, and the driver and sign-in pages every session shows.
std::vector<platform::state::Override> sessionOverrides(const RouterSession& facts) {
    // Three overrides shared by every app built here: the router's session facts, the user
    // repository and the auth repository. Callers append their own overrides after these.
    return {
        routerSessionProvider.overrideWithValue(facts),
        userRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<UserRepository>(std::make_shared<GalleryUserRepository>())),
        authRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<AuthRepository>(std::make_shared<GalleryAuthRepository>())),
    };
}

// Runs the event loop for a while so that pages settle (first turns, text heights).
void settle(int ms) {
    // Zero or negative ms returns without processing any events.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Turns a location into a file-name part: the query is dropped, each run of other characters
// becomes one underscore and edge underscores are trimmed, so "/station/abc?x=1" becomes
// "station_abc". "/" trims to empty and becomes "root".
QString slug(const QString& location) {
    QString text = location;
    text.replace(QRegularExpression(QStringLiteral("\\?.*$")), QString());
    text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    text.remove(QRegularExpression(QStringLiteral("^_+|_+$")));
    return text.isEmpty() ? QStringLiteral("root") : text;
}

// The window size of the pictures: KORVANTA_GALLERY_SIZE=<width>x<height>, else a phone's 420x860.
QSize gallerySize() {
    // "800x1200" gives 800 by 1200. A part that is not a number reads as 0, and any side outside
    // 200 to 4000 falls back to the default.
    const QStringList parts = qEnvironmentVariable("KORVANTA_GALLERY_SIZE").split(QLatin1Char('x'));
    if (parts.size() == 2) {
        const int width = parts[0].toInt();
        const int height = parts[1].toInt();
        if (width >= 200 && height >= 200 && width <= 4000 && height <= 4000) return {width, height};
    }
    return {420, 860};
}

int render(const QString& outDir) {
    // The box files live only as long as this folder, which is removed when render returns.
    QTemporaryDir boxes;
    if (!boxes.isValid()) {
        std::fprintf(stderr, "gallery: no temporary folder\n");
        return 1;
    }
    // The store becomes the global one before any app is built and is cleared at the end, before
    // it is destroyed; the settings box is opened and awaited first.
    platform::boxes::BoxStore store(boxes.path());
    platform::boxes::BoxHelper::setStore(&store);
    platform::async::waitFor(store.open(QStringLiteral("settings")));

    // Held for the whole render, so every page uses the Russian texts.
    testing::ScopedRussianTexts russianTexts;
    // Still pictures: the animations hold their first frame.
    Motion::setReduced(true);
    platform::router::Navigator::setReducedMotion(true);

    const QList<Session> sessions{
        {QStringLiteral("1_signed_out"), false, false},
        {QStringLiteral("2_signed_in_without_terms"), true, false},
        {QStringLiteral("3_signed_in"), true, true},
    };
    // Besides the router's sample locations, the root and an unknown path are requested, so the
    // index records where each one leads.
    QStringList locations = appRouteSampleLocations();
    locations << QStringLiteral("/") << QStringLiteral("/no/such/page");

    QFile indexFile(outDir + QStringLiteral("/index.txt"));
    // The output folder is created before the index file is opened; if either step fails, nothing
    // is rendered.
    if (!QDir().mkpath(outDir) || !indexFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "gallery: cannot write to %s\n", qPrintable(outDir));
        return 1;
    }
    QTextStream index(&indexFile);
    // failures counts unsaved pictures and failed steps and decides the exit code; written counts
    // saved files for the final message.
    int failures = 0;
    int written = 0;
    for (const Session& session : sessions) {
        const QString folder = outDir + u'/' + session.name;
        // Each session's folder is emptied and recreated before its pictures are written.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // The lambdas capture copies of the session flags, so the facts stay fixed for this app's
        // lifetime.
        RouterSession facts{[signedIn = session.signedIn] { return signedIn; },
                            [accepted = session.accepted] { return accepted; }};
        // The Bluetooth channel with the simulated adapter, answering at once.
        runtime::LocalMessenger messenger;
        // Adverts every 50 ms and replies without delay, so connects finish quickly. The messenger
        // and plugin live until the end of this session's loop body, past app.reset.
        plugins::SimulatedElm327Options simulation;
        simulation.replyDelayMs = 0;
        simulation.advertiseIntervalMs = 50;
        plugins::BluetoothLePlugin bluetooth(&messenger, std::make_unique<plugins::SimulatedElm327>(simulation));
        std::vector<platform::state::Override> overrides = sessionOverrides(facts);
        // These are appended after the session overrides; the Bluetooth service is built on this
        // session's messenger.
        overrides.insert(overrides.end(), {
            obdRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<ObdRepository>(std::make_shared<GalleryObdRepository>())),
            obdBleServiceProvider.overrideWithValue(std::make_shared<ObdBleService>(&messenger)),
            chatRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<ChatRepository>(std::make_shared<GalleryChatRepository>())),
            notificationRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<NotificationRepository>(std::make_shared<GalleryNotificationRepository>())),
            moderationBackendProvider.overrideWithValue(
                std::static_pointer_cast<ModerationBackend>(std::make_shared<GalleryModerationBackend>())),
            moderationAccessProvider.overrideWithValue(std::optional<bool>(true)),
            loyaltyRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<LoyaltyRepository>(std::make_shared<GalleryLoyaltyRepository>())),
            // No network here: the map draws its neutral ground without asking for tiles.
            mapTileLoaderProvider.overrideWithValue(static_cast<platform::tilemap::TileLoader*>(nullptr)),
            postRepositoryProvider.overrideWithValue(std::static_pointer_cast<PostRepository>(
                std::make_shared<GalleryPostRepository>(GalleryPostRepository::Mode::loaded))),
            fuelHeroRepositoryProvider.overrideWithValue(
                std::static_pointer_cast<FuelHeroRepository>(std::make_shared<GalleryFuelHeroRepository>())),
        });
        // Road overrides go last.
        for (platform::state::Override& road : gallery::roadOverrides()) overrides.push_back(std::move(road));
        ProviderContainer container(std::move(overrides));
        // The app is built after the container and reads its providers from it; it is shown and
        // given 200 ms before the router is checked.
        auto app = std::make_unique<KorvantaApp>(container);
        app->resize(gallerySize());
        app->show();
        settle(200);
        // Without a router no route can be rendered, and render stops with exit code 1.
        if (!app->router()) {
            std::fprintf(stderr, "gallery: the router could not be built\n");
            return 1;
        }
        // number keeps counting through the map and road pictures of the same session, so their
        // files follow the route pictures in order.
        int number = 0;
        for (const QString& location : locations) {
            app->router()->go(location);
            settle(150);
            // The number is zero-padded to two digits, so the third location "/feed" would give
            // 03_feed.png.
            const QString file = QStringLiteral("%1_%2.png").arg(++number, 2, 10, QLatin1Char('0')).arg(slug(location));
            const bool saved = app->grab().save(folder + u'/' + file);
            failures += saved ? 0 : 1;
            written += saved ? 1 : 0;
            // One tab-separated line per picture: the session, the requested location, the
            // location the router ended on, and the file or "(not saved)".
            index << session.name << '\t' << location << "\t-> " << app->router()->currentLocation() << '\t'
                  << (saved ? file : QStringLiteral("(not saved)")) << '\n';
        }
        // Flip cards, the map pictures, the road sheets and the connected OBD pages are rendered
        // only in the fully signed-in session.
        if (session.signedIn && session.accepted && !renderFlipCardFaces(container, outDir)) ++failures;
        if (session.signedIn && session.accepted) {
            // The map tab at three zooms: clusters over the country, clusters and pins over
            // Moscow, pins in the streets.
            app->router()->go(QStringLiteral("/map"));
            settle(300);
            MapScreen* shown = nullptr;
            // As with the connect screen, the last visible map screen found is used; without one,
            // the map pictures are skipped.
            for (MapScreen* candidate : app->findChildren<MapScreen*>()) {
                if (candidate->isVisible()) shown = candidate;
            }
            if (auto* map = shown) {
                for (const double zoom : {5.0, 10.0, 14.0}) {
                    // Each zoom is centred on the same point and given 400 ms; the files are named
                    // by integer zoom, as 05_map_zoom_10.png.
                    map->state().mapController->move({55.7558, 37.6173}, zoom);
                    settle(400);
                    const QString file = QStringLiteral("%1_map_zoom_%2.png").arg(++number, 2, 10, QLatin1Char('0')).arg(int(zoom));
                    const bool saved = app->grab().save(folder + u'/' + file);
                    failures += saved ? 0 : 1;
                    written += saved ? 1 : 0;
                    index << session.name << "\t/map (zoom " << zoom << ")\t-> /map\t" << file << '\n';
                }
                // A station picked from the map: its panel over the list sheet.
                if (!map->clusters().isEmpty()) {
                    map->state().tapStation(map->clusters().front().primary(), map->clusters().front().center);
                    settle(400);
                    const QString file = QStringLiteral("%1_map_station_selected.png").arg(++number, 2, 10, QLatin1Char('0'));
                    const bool saved = app->grab().save(folder + u'/' + file);
                    failures += saved ? 0 : 1;
                    written += saved ? 1 : 0;
                    index << session.name << "\t/map (station selected)\t-> /map\t" << file << '\n';
                }
            }
            app->router()->go(QStringLiteral("/road"));
            settle(200);
            // The road sheets get this session's folder, index, number and written count; what
            // they return is added to failures.
            failures += gallery::renderRoadSheets(app.get(), container, folder, index, number, written);
        }
        // Runs after the road sheets and writes into outDir, not the session folder.
        if (session.signedIn && session.accepted && !renderConnectedObd(*app, container, outDir, &settle)) ++failures;
        // The app is destroyed first, and the short settle lets events queued by the teardown run
        // before the next session builds its own.
        app.reset();
        settle(20);
    }
    // The companions' saved count is added to written, but its failures do not change the exit
    // code.
    written += renderMapCompanions(outDir);
    // The feed's other two states, signed in.
    for (const auto& [mode, file] : {std::pair{GalleryPostRepository::Mode::empty, "feed_empty.png"},
                                     std::pair{GalleryPostRepository::Mode::failing, "feed_error.png"}}) {
        // Each extra app is signed in with the terms accepted and uses default providers except
        // for the session overrides and a post repository in the given mode.
        std::vector<platform::state::Override> overrides = sessionOverrides({[] { return true; }, [] { return true; }});
        overrides.push_back(postRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<PostRepository>(std::make_shared<GalleryPostRepository>(mode))));
        ProviderContainer container(std::move(overrides));
        auto app = std::make_unique<KorvantaApp>(container);
        app->resize(gallerySize());
        app->show();
        settle(200);
        if (app->router()) {
            app->router()->go(QStringLiteral("/feed"));
            settle(150);
            // Saved into 3_signed_in, the folder the third session created, and listed there in
            // the index.
            const bool saved = app->grab().save(outDir + QStringLiteral("/3_signed_in/") + QString::fromLatin1(file));
            failures += saved ? 0 : 1;
            written += saved ? 1 : 0;
            index << "3_signed_in\t/feed\t-> /feed\t" << file << '\n';
        }
        app.reset();
        settle(20);
    }
    // The global store pointer is cleared before the store itself is destroyed at the end of this
    // function.
    platform::boxes::BoxHelper::setStore(nullptr);
    std::printf("gallery: %d pictures in %s\n", written, qPrintable(outDir));
    // Exit code 0 only when every counted step saved; otherwise 1.
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace korvanta

int main(int argc, char** argv) {
    // Offscreen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    // The first argument is the output folder; without one, it is the gallery folder beside the
    // executable's folder, made absolute.
    const QString out = arguments.size() > 1 ? arguments[1]
                                             : QDir(QApplication::applicationDirPath() + QStringLiteral("/../gallery"))
                                                   .absolutePath();
    return korvanta::render(out);
}
