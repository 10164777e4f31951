// The chat list page through real widgets and events (offscreen), with a fake repository and a
// real box store in a temporary folder: pins and hides survive a restart and never overwrite what
// was stored, the selection mode, the backend going down and up, and the SOS composer.
#include "core/service_providers.h"
#include "features/chat/data/chat_prefs_store.h"
#include "features/chat/presentation/screens/chat_list_screen.h"
#include "features/chat/presentation/screens/chat_room_screen.h"
#include "features/chat/presentation/widgets/chat_message_list.h"
#include "shared/widgets/community_overlays.h"
#include "features/feed/presentation/widgets/feed_overlay.h"
#include "shared/widgets/animated_ru_background.h"
#include "platform/async/wait_for.h"
#include "platform/boxes/box.h"
#include "platform/boxes/box_helper.h"
#include "platform/boxes/box_store.h"
#include "chat_test_support.h"
#include "shared/widgets/notice_placement.h"
#include "shared/widgets/readable_width.h"
#include "tests/support/window_geometry.h"
#include "shared/navigation/app_routes.h"
#include "tests/support/routed_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using testing::FakeChatRepository;
using testing::makeItem;
using testing::makeRoom;
using testing::containerWith;

// Times count from noon UTC on 1 March 2025: g is global, a is two days older than c and b one day
// older, so the expected order g, c, b, a is the global room first, then newest first.
QList<ChatRoomListItem> sampleRooms() {
    const DateTime base = DateTime::utc(2025, 3, 1, 12);
    return {makeItem(makeRoom("g", "global", std::nullopt, "Global", 10, base.addDays(-5))),
            makeItem(makeRoom("a", "country", "RU", "Russia", 4, base.addDays(-2))),
            makeItem(makeRoom("b", "local", "RU", "Moscow", 4, base.addDays(-1))),
            makeItem(makeRoom("c", "local", "RU", "Tver", 4, base))};
}

// Room ids in the order the tiles stand on the page.
QStringList shownIds(const ChatListScreen& screen) {
    QStringList ids;
    for (ChatRoomTile* tile : screen.tiles()) ids << tile->property("roomId").toString();
    return ids;
}

// Looks only at a box the store already has open, without opening it, and yields nullopt when the
// box is not open or the key is absent, so a wait on it just keeps polling.
std::optional<QStringList> storedList(platform::boxes::BoxStore& store, const QString& key) {
    const auto box = store.openedBox(ChatPrefsStore::kBox);
    if (!box) return std::nullopt;
    const auto value = box->value(key);
    if (!value) return std::nullopt;
    return value->as<QStringList>();
}

// A test may start several runs over one temporary folder, which stands for the disk across
// restarts; the fake repository is shared by all runs.
class ChatListScreenTest : public ::testing::Test {
protected:
    // The repository starts with the four sample rooms; tests may change them or mark the backend
    // down before or after start.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        repository = std::make_shared<FakeChatRepository>();
        repository->rooms = sampleRooms();
    }

    // A run of the application: its own store over the same folder, container and page.
    struct Run {
        std::unique_ptr<platform::boxes::BoxStore> store;
        std::unique_ptr<ProviderContainer> container;
        std::unique_ptr<ChatListScreen> screen;
    };
    // A fresh store over the same folder each time, so a second run sees only what the first wrote
    // there.
    Run start() {
        Run run;
        run.store = std::make_unique<platform::boxes::BoxStore>(folder.path());
        run.container = containerWith(repository, run.store.get());
        run.screen = std::make_unique<ChatListScreen>(*run.container);
        run.screen->resize(420, 800);
        run.screen->show();
        return run;
    }
    // Ready means the stored pins and hides were read and the rooms arrived as tiles.
    void waitReady(Run& run) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.screen->state().prefsLoaded && !run.screen->tiles().isEmpty(); }));
    }
    // Reverse order of start: the page first, then the container it reads, then the store the
    // container points to.
    void stop(Run& run) {
        run.screen.reset();
        run.container.reset();
        run.store.reset();
    }

    QTemporaryDir folder;
    std::shared_ptr<FakeChatRepository> repository;
};

TEST_F(ChatListScreenTest, PinsAndHidesSurviveARestart) {
    Run first = start();
    waitReady(first);
    // Before any change: global room first, then by date, newest first.
    EXPECT_EQ(shownIds(*first.screen), (QStringList{"g", "c", "b", "a"}));
    first.screen->state().togglePin("a");
    first.screen->state().togglePin("b");
    first.screen->state().toggleHide("b");  // hiding unpins
    // a is pinned and placed right after the global room; b is hidden and no longer pinned; c
    // follows by date.
    EXPECT_EQ(shownIds(*first.screen), (QStringList{"g", "a", "c"}));
    // Stores are written asynchronously, so the test waits for the box to hold both lists before
    // stopping.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return storedList(*first.store, ChatPrefsStore::kPinnedKey) == QStringList{"a"} &&
               storedList(*first.store, ChatPrefsStore::kHiddenKey) == QStringList{"b"};
    }));
    stop(first);

    Run second = start();
    waitReady(second);
    EXPECT_EQ(second.screen->state().pinnedRoomIds, QStringList{"a"});
    EXPECT_EQ(second.screen->state().hiddenRoomIds, QStringList{"b"});
    EXPECT_EQ(shownIds(*second.screen), (QStringList{"g", "a", "c"}));
    // The restore sheet brings the hidden room back, unpinned.
    second.screen->showManageHiddenDialog();
    auto* restore = second.screen->window()->findChild<QPushButton*>("chatRestoreRoom");
    ASSERT_NE(restore, nullptr);
    // The restored b takes its place by date, after c, with no pin.
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(shownIds(*second.screen), (QStringList{"g", "a", "c", "b"}));
    stop(second);
}

TEST_F(ChatListScreenTest, MalformedPreferencesReadAsEmptyAndEarlyChangesWaitForTheStoredOnes) {
    {
        // Opened in its own scope so this store is closed before the run's store opens the same
        // folder; pinned holds an integer, hidden a valid list.
        platform::boxes::BoxStore store(folder.path());
        auto box = waitFor(store.open(ChatPrefsStore::kBox));
        box->put(ChatPrefsStore::kPinnedKey, platform::boxes::BoxValue(qint64(7)));
        box->put(ChatPrefsStore::kHiddenKey, platform::boxes::BoxValue(QStringList{"c"}));
    }
    Run run = start();
    // Pinned before the stored lists were read: the change is applied on top of them.
    run.screen->state().togglePin("a");
    waitReady(run);
    EXPECT_EQ(run.screen->state().pinnedRoomIds, QStringList{"a"});  // the integer read as an empty list
    EXPECT_EQ(run.screen->state().hiddenRoomIds, QStringList{"c"});  // kept, not overwritten
    // The rewrite of pinned is awaited; hidden must still hold c, so the early change was merged
    // with the stored lists rather than replacing them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedList(*run.store, ChatPrefsStore::kPinnedKey) == QStringList{"a"}; }));
    EXPECT_EQ(storedList(*run.store, ChatPrefsStore::kHiddenKey), QStringList{"c"});
    stop(run);
}

TEST_F(ChatListScreenTest, SelectionModePinsAndHidesSeveralRooms) {
    Run run = start();
    waitReady(run);
    ChatListScreen& screen = *run.screen;
    // chatEdit switches the page into selection mode.
    auto* edit = screen.findChild<QPushButton*>("chatEdit");
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(screen.state().selectionMode);
    // Every room but the global one has a check box.
    EXPECT_EQ(screen.findChildren<QCheckBox*>("chatRoomCheck").size(), 3);
    // Tapping tiles selects; the global room cannot be selected.
    for (ChatRoomTile* tile : screen.tiles()) {
        // Only g and b are tapped; only b ends up selected.
        if (tile->property("roomId") == "g" || tile->property("roomId") == "b") QTest::mouseClick(tile, Qt::LeftButton);
    }
    EXPECT_EQ(screen.state().selectedRoomIds, QStringList{"b"});
    // No messages call in the fake's record means the taps opened no room.
    EXPECT_TRUE(repository->calls.filter("messages").isEmpty());  // nothing opened
    auto* all = screen.findChild<QPushButton*>("chatSelectAll");
    ASSERT_NE(all, nullptr);
    // With one room selected, select all selects the three selectable rooms; pressed again with
    // all selected, it clears them.
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(screen.state().selectedRoomIds.size(), 3);
    QTest::mouseClick(screen.findChild<QPushButton*>("chatSelectAll"), Qt::LeftButton);
    EXPECT_TRUE(screen.state().selectedRoomIds.isEmpty());  // all selected: cleared
    // Tapping every tile but g gives three selected, shown by the count label as the number first.
    for (ChatRoomTile* tile : screen.tiles()) {
        if (tile->property("roomId") != "g") QTest::mouseClick(tile, Qt::LeftButton);
    }
    auto* count = screen.findChild<QLabel*>("chatSelectionCount");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isVisible());
    EXPECT_TRUE(count->text().startsWith("3 "));
    // Pinning ends selection mode and pins all three rooms.
    QTest::mouseClick(screen.findChild<QPushButton*>("chatSelectionPin"), Qt::LeftButton);
    EXPECT_FALSE(screen.state().selectionMode);
    EXPECT_EQ(screen.state().pinnedRoomIds.size(), 3);
    // Long press does nothing in the selection mode; outside it opens the context menu.
    ChatRoomTile* tile = screen.tiles().at(1);
    // With longPressEnabled off in the tile's data, a mouse context-menu event at (10, 10) must
    // open no overlay on the page.
    tile->setData([&] {
        auto data = tile->data();
        data.longPressEnabled = false;
        return data;
    }());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), tile->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(tile, &menu);
    EXPECT_TRUE(openOverlays(&screen).isEmpty());
    stop(run);
}

TEST_F(ChatListScreenTest, BackendDownThenUpKeepsTheRoomsAndReloadsByItself) {
    Run run = start();
    waitReady(run);
    ChatListScreen& screen = *run.screen;
    // The fake keeps the callback the page registered for the link, so the test sends link events
    // itself.
    ASSERT_TRUE(repository->listLink) << "the list watches the link to the backend";
    EXPECT_TRUE(screen.statusText().isEmpty());

    repository->backendDown = true;
    // A lost link while the backend is down shows the offline status; the page shows the key
    // itself as its text.
    repository->listLink(LiveLinkEvent::lost);
    EXPECT_EQ(screen.statusText(), "common.offline_retry");
    screen.state().reload();  // a pull while down
    // The pull is the second rooms call after the first load; it fails, yet the four tiles and the
    // status stay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository->calls.filter("rooms").size() == 2; }));
    QTest::qWait(10);
    EXPECT_EQ(screen.tiles().size(), 4) << "the rooms stay";
    EXPECT_EQ(screen.statusText(), "common.offline_retry");

    repository->backendDown = false;
    repository->rooms.append(makeItem(makeRoom("d", "local", "RU", "Omsk", 2, DateTime::utc(2025, 3, 2, 9))));
    // On rejoin the page reloads unasked, picks up the new room d for five tiles, and clears the
    // status.
    repository->listLink(LiveLinkEvent::joined);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.tiles().size() == 5; }));
    EXPECT_TRUE(screen.statusText().isEmpty());
    stop(run);
}

TEST_F(ChatListScreenTest, AListOpenedWhileTheBackendIsDownLoadsWhenItAnswers) {
    repository->backendDown = true;
    Run run = start();
    ChatListScreen& screen = *run.screen;
    // Down from the start, the first load fails and the page shows its error label in place of
    // tiles.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.state().rooms().hasError(); }));
    auto* error = screen.findChild<QLabel*>("chatListErrorText");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "common.offline_retry");
    repository->backendDown = false;
    ASSERT_TRUE(repository->listLink);
    // A joined event alone is enough to load the four rooms.
    repository->listLink(LiveLinkEvent::joined);
    waitReady(run);
    EXPECT_EQ(screen.tiles().size(), 4);
    stop(run);
}

TEST_F(ChatListScreenTest, TheSosComposerIsADialog) {
    Run run = start();
    waitReady(run);
    run.screen->openSosComposer();
    // Looked up by name in the page's window; it must be of the dialog kind with the fuel choice
    // and the note field.
    auto* dialog = run.screen->window()->findChild<OverlayLayer*>("chatSosComposer");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->kind(), OverlayLayer::Kind::Dialog);
    EXPECT_NE(dialog->findChild<QComboBox*>("chatSosFuel"), nullptr);
    EXPECT_NE(dialog->findChild<QPlainTextEdit*>("chatSosNote"), nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("chatSosCancel"), Qt::LeftButton);
    // Cancel leaves the dialog in its closing state rather than gone at once.
    EXPECT_TRUE(dialog->isClosing());
    stop(run);
}

// At rest the rooms do not repaint: the shell's animated backdrop lies under the page, which
// paints every pixel itself, so the backdrop's frames leave it alone.
TEST_F(ChatListScreenTest, TheStaticListDoesNotRepaintWithTheAnimatedBackdrop) {
    platform::boxes::BoxStore store(folder.path());
    auto container = containerWith(repository, &store);
    auto* page = new ChatListScreen(*container);
    // The page is passed to the backdrop, and the backdrop is what gets sized and shown.
    AnimatedRuBackground backdrop(page, true, true, 0.36);
    backdrop.resize(420, 800);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->state().prefsLoaded && !page->tiles().isEmpty(); }));
    ASSERT_TRUE(backdrop.isAnimating());
    // Counts paint events reaching any tile it is installed on and returns false so painting goes
    // on as usual.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    // Waiting before installing the counter lets the paints of the first show pass uncounted.
    QTest::qWait(100);
    for (ChatRoomTile* tile : page->tiles()) tile->installEventFilter(&counter);
    QTest::qWait(600);  // 18 frames and a drift step
    // Any tile paint during the animated frames fails the test.
    EXPECT_EQ(counter.paints, 0);
}
}  // namespace
}  // namespace korvanta
