// End to end against the running local backend (label "backend"; run it under xvfb-run with
// QT_QPA_PLATFORM=xcb to watch real windows): three application windows, each with its own
// signed-in backend client. Anna opens the global room from the chat tab; Boris writes in his
// window and the message appears live in Anna's; a direct room opens from Boris's public profile
// link; the administrator resolves a post report and bans the author of a reported chat message.
// Screenshots go to $KORVANTA_E2E_SHOTS (default: the build's test-tmp folder).
#include "tests/support/event_wait.h"
#include "tests/support/local_backend.h"

#include "app.h"
#include "core/service_providers.h"
#include "features/admin/presentation/screens/moderation_screen.h"
#include "features/chat/presentation/screens/chat_list_screen.h"
#include "features/chat/presentation/screens/chat_room_screen.h"
#include "features/chat/presentation/widgets/chat_message_list.h"
#include "shared/widgets/community_overlays.h"
#include "features/feed/presentation/widgets/feed_overlay.h"
#include "platform/boxes/box_store.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "routing/app_router.h"
#include "shared/navigation/app_routes.h"
#include "shared/repositories/chat_repository.h"
#include "shared/services/supabase_service.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

namespace korvanta {
namespace {

using namespace korvanta::testing;

// One running application: its boxes, its container over its own client, its window.
struct Window {
    // Filled by signIn or adminDriver before open is called; open hands its client to the
    // container, and the test uses its id as the user's id on the backend.
    Driver driver;
    // Each window gets its own temporary folder, so the three applications never share box files.
    QTemporaryDir boxes;
    std::unique_ptr<platform::boxes::BoxStore> store;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<KorvantaApp> app;

    // The store and container must exist before the application, which is built over the
    // container; the router session override is given two callbacks that both return true.
    void open(const QString& title) {
        store = std::make_unique<platform::boxes::BoxStore>(boxes.path());
        container = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            supabaseClientProvider.overrideWithValue(driver.client.get()),
            boxStoreProvider.overrideWithValue(store.get()),
            routerSessionProvider.overrideWithValue(RouterSession{[] { return true; }, [] { return true; }}),
        });
        app = std::make_unique<KorvantaApp>(*container);
        app->setWindowTitle(title);
        app->resize(420, 860);
        app->show();
    }
    platform::router::Router& router() { return *app->router(); }
    // Finishing any running transition first makes currentPage the page the last go or push
    // settled on, not the one leaving.
    QWidget* page() {
        app->navigator()->finishTransition();
        return app->navigator()->currentPage();
    }
    // Returns the page itself when it is a T, otherwise the first T among its children, and
    // nullptr when there is no page or no match; inside wait loops nullptr just means not yet.
    template <class T>
    T* screen() {
        QWidget* current = page();
        if (auto* typed = qobject_cast<T*>(current)) return typed;
        return current ? current->findChild<T*>() : nullptr;
    }
    // Tears down in reverse order of open: the application goes first because it was built over
    // the container, and the container holds a raw pointer to the store.
    void close() {
        app.reset();
        container.reset();
        store.reset();
    }
};

// Reads the environment on every call and creates the folder if missing; with neither variable set
// it falls back to the system temp path plus /chat-e2e.
QString shotsFolder() {
    QString folder = qEnvironmentVariable("KORVANTA_E2E_SHOTS");
    if (folder.isEmpty()) folder = qEnvironmentVariable("KORVANTA_TEST_TMP", QDir::tempPath()) + "/chat-e2e";
    QDir().mkpath(folder);
    return folder;
}

// Pending events are processed first so layouts and texts changed by the last action show in the
// picture.
void shoot(Window& window, const QString& name) {
    QApplication::processEvents();
    window.app->grab().save(shotsFolder() + u'/' + name + ".png");
}

// Compares message content exactly, row by row, in the list's model; a null room yields false so
// it can sit in a wait condition before the screen exists.
bool listShows(ChatRoomScreen* room, const QString& text) {
    if (!room) return false;
    auto* model = room->messageList()->messageModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->messageAt(row).content == text) return true;
    }
    return false;
}

TEST(ChatEndToEnd, TwoDriversAndTheAdministrator) {
    const auto backend = localBackend();
    if (!backend) {
        KORVANTA_SKIP_WITHOUT_BACKEND(kNoLocalBackend);
    }
    // The interface's Russian texts, so the pictures show what a driver sees.
    platform::i18n::TranslatorConfig config;
    // The locale is not saved, so the run leaves no language choice behind; making the translator
    // current lets platform::i18n::tr below return the texts the widgets show, and it is unset at
    // the end.
    config.saveLocale = false;
    platform::i18n::Translator translator(config, std::make_shared<platform::i18n::JsonTranslationLoader>());
    translator.initialize();
    platform::i18n::Translator::setCurrent(&translator);
    // One network manager serves all three clients; declared before the windows, it outlives them.
    QNetworkAccessManager manager;
    Window anna;
    // Both drivers sign in before any window opens, because open passes the driver's client into
    // the container.
    anna.driver = signIn(*backend, &manager, uniqueEmail("e2e-anna"));
    Window boris;
    boris.driver = signIn(*backend, &manager, uniqueEmail("e2e-boris"));
    anna.open("Anna");
    boris.open("Boris");

    // Anna opens the chat tab and taps the global room.
    anna.router().go(AppRoutes::chat);
    ChatListScreen* list = nullptr;
    // The lambda stores the screen in list as a side effect, so after the wait list is non-null
    // and already has tiles.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (list = anna.screen<ChatListScreen>()) && !list->tiles().isEmpty(); }, 10000));
    ChatRoomTile* globalTile = nullptr;
    // The global room is found by its mark, not by position; if several tiles matched, the last
    // would win.
    for (ChatRoomTile* tile : list->tiles()) {
        if (tile->data().mark == QStringLiteral("🌐")) globalTile = tile;
    }
    ASSERT_NE(globalTile, nullptr);
    const QString globalId = globalTile->property("roomId").toString();
    shoot(anna, "1_anna_chat_list");
    // The SOS composer and a room's context menu, looked at and closed again.
    list->openSosComposer();
    QApplication::processEvents();
    shoot(anna, "1a_anna_sos_composer");
    // Closes every overlay layer in Anna's window, the SOS composer among them.
    for (auto* dialog : anna.app->findChildren<OverlayLayer*>()) dialog->close();
    // The second visible room gets the menu; value returns a default room when fewer than two are
    // visible.
    list->showRoomContextMenu(list->state().visibleSortedRooms().value(1));
    QApplication::processEvents();
    shoot(anna, "1b_anna_room_menu");
    for (auto* sheet : anna.app->findChildren<OverlaySheet*>()) sheet->closeThen();
    QApplication::processEvents();
    // The click opens the room; the wait then needs the room screen with its first load finished.
    QTest::mouseClick(globalTile, Qt::LeftButton);
    ChatRoomScreen* annaRoom = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (annaRoom = anna.screen<ChatRoomScreen>()) && !annaRoom->state().isLoading; }, 10000));
    EXPECT_EQ(annaRoom->roomId(), globalId);
    EXPECT_FALSE(annaRoom->state().loadError.has_value());

    // Boris writes in the same room from his window; the message appears live in Anna's.
    boris.router().go(AppRoutes::chatRoomLocation(globalId, QStringLiteral("Общий чат")));
    ChatRoomScreen* borisRoom = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (borisRoom = boris.screen<ChatRoomScreen>()) && !borisRoom->state().isLoading; }, 10000));
    QTest::qWait(300);  // both channels joined
    // A random number below 100000 is appended so the exact match in listShows does not hit a
    // message left in the shared global room by an earlier run.
    const QString text = QStringLiteral("Е2Е: на М-4 у Воронежа есть дизель %1").arg(QRandomGenerator::global()->bounded(100000));
    borisRoom->composer()->setFocus();
    borisRoom->composer()->insertPlainText(text);
    QTest::keyClick(borisRoom->composer(), Qt::Key_Return);
    // Anna's copy can only arrive through the live channel since she sends nothing; Boris's own
    // list is only expected, so a miss there does not stop the rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShows(annaRoom, text); }, korvanta::test::kEventWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listShows(borisRoom, text); }, korvanta::test::kEventWaitMs));
    shoot(anna, "2_anna_global_room_live");
    shoot(boris, "3_boris_global_room");

    // A direct room opens from Boris's public profile link (the profile's write action opens it
    // and moves to the room).
    anna.router().push(AppRoutes::userProfileLocation(boris.driver.id, QStringLiteral("Борис")));
    // waitFor blocks until the backend answers with the direct room's id and name, used for the
    // push below.
    const DirectRoomOpenResult direct =
        waitFor(anna.container->read(chatRepositoryProvider)->openDirectRoom(boris.driver.id));
    anna.router().push(AppRoutes::chatRoomLocation(direct.id, direct.name));
    ChatRoomScreen* directRoom = nullptr;
    // Checking the room id keeps the wait from accepting the global room's screen, which stays
    // current until the push lands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (directRoom = anna.screen<ChatRoomScreen>()) && directRoom->roomId() == direct.id && !directRoom->state().isLoading; }, 10000));
    EXPECT_FALSE(directRoom->state().loadError.has_value());
    directRoom->composer()->insertPlainText(QStringLiteral("Привет! Спасибо за подсказку"));
    QTest::keyClick(directRoom->composer(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShows(directRoom, QStringLiteral("Привет! Спасибо за подсказку")); }, korvanta::test::kEventWaitMs));
    shoot(anna, "4_anna_direct_room");

    // Reports: Boris reports Anna's direct message and Anna's fuel report.
    const ChatMessage reported = directRoom->state().messages.first();
    waitFor(boris.container->read(chatRepositoryProvider)->reportMessage(reported.id, QStringLiteral("abuse"),
                                                                         QStringLiteral("Спам в личке")));
    // Anna inserts the post with her own client; select().single() returns the stored row, whose
    // id the report needs.
    OrderedJsonObject post;
    post.insert("user_id", anna.driver.id);
    post.insert("latitude", 51.67);
    post.insert("longitude", 39.18);
    post.insert("fuel_type", "diesel");
    post.insert("fuel_status", "empty");
    post.insert("station_name", "Лукойл, М-4");
    post.insert("description", "Дизеля нет до завтра");
    const QJsonObject postRow =
        waitFor(anna.driver.client->from("posts").insert(post).select().single().execute()).object();
    OrderedJsonObject report;
    report.insert("p_reporter_id", boris.driver.id);
    report.insert("p_post_id", postRow.value("id").toString());
    report.insert("p_reason", "misinformation");
    report.insert("p_details", "Дизель там есть");
    waitFor(boris.driver.client->rpc("bot_report_post", report));

    // The administrator resolves the post report and bans the chat message's author.
    Window admin;
    admin.driver = adminDriver(*backend, &manager);
    admin.open("Administrator");
    SupabaseService::setContainer(admin.container.get());  // the signed-in profile is the administrator's
    admin.router().go(AppRoutes::profile);
    admin.router().push(AppRoutes::moderation);
    ModerationScreen* moderation = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (moderation = admin.screen<ModerationScreen>()) && moderation->state().allowed && !moderation->state().isLoading; }, 10000));
    shoot(admin, "5_admin_moderation_chat");
    // Matches row[key] when nested is empty, otherwise row[nested][key], and returns an empty
    // object when nothing matches; for example {"reported_post": {"id": "p1"}} is found with key
    // "id", nested "reported_post" and id "p1".
    const auto findIn = [](const QList<QJsonObject>& rows, const QString& key, const QString& nested, const QString& id) {
        for (const QJsonObject& row : rows) {
            if ((nested.isEmpty() ? row.value(key) : row.value(nested).toObject().value(key)).toString() == id) return row;
        }
        return QJsonObject();
    };
    const QJsonObject postReport =
        findIn(moderation->state().postReports, "id", "reported_post", postRow.value("id").toString());
    ASSERT_FALSE(postReport.isEmpty());
    // Index 1 is the posts tab, as the picture name says; index 0 below is the chat tab.
    moderation->tabBar()->setCurrentIndex(1);
    shoot(admin, "6_admin_moderation_posts");
    moderation->showReportDetails(postReport, false);
    QApplication::processEvents();
    shoot(admin, "7_admin_post_report_details");
    QTest::mouseClick(admin.app->findChild<QPushButton*>("detailsReview"), Qt::LeftButton);
    QApplication::processEvents();
    // Actions are told apart by their translated title; only visible buttons count, so buttons
    // left over from a closing sheet are skipped.
    for (auto* button : admin.app->findChildren<QPushButton*>("overlaySheetAction")) {
        if (button->isVisible() && button->property("actionTitle") == platform::i18n::tr("admin.hide_content")) {
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
    }
    // Success is the report leaving the loaded post reports once loading ends.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !moderation->state().isLoading &&
               findIn(moderation->state().postReports, "id", "reported_post", postRow.value("id").toString()).isEmpty();
    }, 10000));

    // Chat reports carry the message id at the top level, so no nested key is given.
    const QJsonObject chatReport = findIn(moderation->state().chatReports, "message_id", {}, reported.id);
    ASSERT_FALSE(chatReport.isEmpty());
    moderation->tabBar()->setCurrentIndex(0);
    moderation->showActionSheet(chatReport, true);
    QApplication::processEvents();
    shoot(admin, "8_admin_review_actions");
    // Recorded so a missing ban action fails right here instead of as a timeout below.
    bool banned = false;
    for (auto* button : admin.app->findChildren<QPushButton*>("overlaySheetAction")) {
        if (button->isVisible() && button->property("actionTitle") == platform::i18n::tr("admin.ban_user")) {
            QTest::mouseClick(button, Qt::LeftButton);
            banned = true;
            break;
        }
    }
    ASSERT_TRUE(banned);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !moderation->state().isLoading && findIn(moderation->state().chatReports, "message_id", {}, reported.id).isEmpty();
    }, 10000));
    shoot(admin, "9_admin_after_ban");

    // Anna is banned from the direct room now: her next message is refused with its notice.
    directRoom->composer()->insertPlainText(QStringLiteral("Это снова я"));
    QTest::keyClick(directRoom->composer(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* notice = anna.app->findChild<QLabel*>("communityNotice");
        return notice && notice->text() == platform::i18n::tr("chat.error_banned");
    }, 5000));
    // After the refusal the composer still holds the text.
    EXPECT_EQ(directRoom->composer()->toPlainText(), QStringLiteral("Это снова я"));
    shoot(anna, "10_anna_banned_notice");

    // The service container is cleared before the administrator's container goes away; the windows
    // close next and the translator is unset last.
    SupabaseService::setContainer(nullptr);
    admin.close();
    boris.close();
    anna.close();
    platform::i18n::Translator::setCurrent(nullptr);
}

}  // namespace
}  // namespace korvanta
