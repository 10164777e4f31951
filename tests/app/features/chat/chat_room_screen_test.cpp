// The chat room page through real widgets and events (offscreen), with a fake repository: the
// room's live messages (shown once, marking the room read when another user writes), a failed
// send keeping the text, blocking that removes messages only when both steps succeed, and an
// address that names no room.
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

using testing::FakeChatRepository;
using testing::makeMessage;
using testing::containerWith;

const QString kRoom = QStringLiteral("6f1c2a9e-0b4d-4c1e-9a63-2f5d8e7b1c40");

class ChatRoomScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        repository = std::make_shared<FakeChatRepository>();
        repository->messages = {makeMessage("m2", "other", "второе", DateTime::utc(2025, 1, 1, 12, 1), QStringLiteral("Анна")),
                                makeMessage("m1", "me", "первое", DateTime::utc(2025, 1, 1, 12, 0))};
        container = containerWith(repository, nullptr);
    }
    std::unique_ptr<ChatRoomScreen> open(const QString& roomId = kRoom, std::optional<QString> prefill = std::nullopt) {
        auto screen = std::make_unique<ChatRoomScreen>(*container, roomId, QStringLiteral("  Водители  "), prefill);
        screen->resize(420, 800);
        screen->show();
        return screen;
    }
    QString noticeText(QWidget* widget) {
        auto* notice = widget->window()->findChild<QLabel*>("communityNotice");
        return notice ? notice->text() : QString();
    }

    std::shared_ptr<FakeChatRepository> repository;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(ChatRoomScreenTest, LiveMessagesAreShownOnceAndOthersMarkTheRoomRead) {
    auto screen = open(kRoom, QStringLiteral("  🆘 SOS  "));
    EXPECT_EQ(screen->composer()->toPlainText(), "🆘 SOS");
    EXPECT_EQ(screen->title(), "Водители");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    EXPECT_EQ(screen->messageList()->model()->rowCount(), 2);
    EXPECT_EQ(repository->readMarks, (QList<std::optional<QString>>{QStringLiteral("m2")}));
    ASSERT_TRUE(repository->live);

    repository->live(makeMessage("m2", "other", "второе"));  // already shown
    EXPECT_EQ(screen->messageList()->model()->rowCount(), 2);
    repository->live(makeMessage("m3", "me", "моё"));  // own: no read mark
    EXPECT_EQ(repository->readMarks.size(), 1);
    repository->live(makeMessage("m4", "other", "ответ"));
    EXPECT_EQ(screen->messageList()->model()->rowCount(), 4);
    EXPECT_EQ(repository->readMarks.last(), std::optional<QString>("m4"));
    // The newest sits at the bottom.
    auto* model = screen->messageList()->messageModel();
    EXPECT_EQ(model->messageAt(model->rowCount() - 1).id, "m4");
    EXPECT_EQ(model->messageAt(0).id, "m1");

    screen.reset();
    EXPECT_FALSE(repository->live);  // the channel was handed back
}

// Live messages arriving one per turn of the event loop in a long room: each is laid out and
// shown at the bottom in its own turn (a layout done in batches from the oldest row never
// reached the newest while messages kept coming, and the list showed nothing).
TEST_F(ChatRoomScreenTest, ABurstOfLiveMessagesInALongRoomIsShownTurnByTurn) {
    repository->messages.clear();
    for (int i = 299; i >= 0; --i) {
        repository->messages.append(makeMessage(QStringLiteral("old%1").arg(i), i % 2 ? "other" : "me",
                                                QStringLiteral("сообщение %1").arg(i),
                                                DateTime::utc(2025, 1, 1, 8).addSeconds(i * 30), QStringLiteral("Анна")));
    }
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    ChatMessageListView* list = screen->messageList();
    QApplication::processEvents();
    for (int i = 0; i < 5; ++i) {
        repository->live(makeMessage(QStringLiteral("live%1").arg(i), "other", QStringLiteral("новое %1").arg(i),
                                     DateTime::utc(2025, 1, 1, 11).addSeconds(i), QStringLiteral("Борис")));
        QApplication::processEvents();
        const QModelIndex newest = list->model()->index(list->model()->rowCount() - 1, 0);
        EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(newest))) << "message " << i;
        EXPECT_EQ(list->indexAt(list->visualRect(newest).center()), newest) << "message " << i;
    }
}

TEST_F(ChatRoomScreenTest, AFailedSendPutsTheTextBackAndShowsItsNotice) {
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    repository->sendFailure = QStringLiteral("PostgrestException(message: links_not_allowed)");
    screen->composer()->setFocus();
    screen->composer()->insertPlainText(QStringLiteral("смотри сайт"));
    QTest::keyClick(screen->composer(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isSending; }));
    EXPECT_EQ(repository->calls.filter("send").value(0), "send смотри сайт");
    EXPECT_EQ(screen->composer()->toPlainText(), "смотри сайт");
    EXPECT_EQ(noticeText(screen.get()), "chat.error_links");

    repository->sendFailure.reset();
    QTest::mouseClick(screen->findChild<QToolButton*>("chatSendButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isSending; }));
    EXPECT_TRUE(screen->composer()->toPlainText().isEmpty());
}

TEST_F(ChatRoomScreenTest, BlockRemovesTheAuthorsMessagesOnlyWhenBothStepsSucceed) {
    repository->messages.prepend(makeMessage("m3", "other", "третье", DateTime::utc(2025, 1, 1, 12, 2)));
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    const ChatMessage target = screen->state().messages.first();

    repository->reportFailure = QStringLiteral("already_reported");
    screen->state().blockAuthor(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noticeText(screen.get()).isEmpty(); }));
    EXPECT_EQ(screen->state().messages.size(), 3);
    EXPECT_TRUE(repository->calls.filter(QRegularExpression("^block ")).isEmpty()) << repository->calls.join(" | ").toStdString();

    repository->reportFailure.reset();
    repository->blockFailure = QStringLiteral("forbidden");
    screen->state().blockAuthor(target);
    QTest::qWait(10);
    EXPECT_EQ(screen->state().messages.size(), 3);

    repository->blockFailure.reset();
    screen->state().blockAuthor(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state().messages.size() == 1; }));
    EXPECT_EQ(screen->state().messages.first().userId, "me");
    EXPECT_EQ(screen->messageList()->model()->rowCount(), 1);
    EXPECT_EQ(repository->calls.filter(QRegularExpression("^report ")).last(), "report m3 abuse User blocked from chat by recipient");
    EXPECT_EQ(repository->calls.filter(QRegularExpression("^block ")).last(), "block other");
}

TEST_F(ChatRoomScreenTest, ActionSheetOffersWhatFitsTheMessage) {
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    const auto titles = [&]() {
        QApplication::processEvents();
        QStringList list;
        for (auto* button : screen->window()->findChildren<QPushButton*>("overlaySheetAction")) {
            if (button->isVisible()) list << button->property("actionTitle").toString();
        }
        return list;
    };
    screen->showMessageActions(screen->state().messages.at(0));  // another user's
    EXPECT_EQ(titles(), (QStringList{"chat.action_reply", "chat.action_copy", "chat.action_profile", "common.report",
                                     "common.block_user"}));
    // Reply puts the mention into the composer.
    QTest::mouseClick(screen->window()->findChildren<QPushButton*>("overlaySheetAction").first(), Qt::LeftButton);
    EXPECT_EQ(screen->composer()->toPlainText(), "@Анна");
    QTest::qWait(1);
    screen->showMessageActions(screen->state().messages.at(1));  // one's own
    EXPECT_EQ(titles(), (QStringList{"chat.action_reply", "chat.action_copy", "common.delete"}));
}

TEST_F(ChatRoomScreenTest, LineBreaksStayInBubblesCopyAndThePrefilledComposer) {
    repository->messages = {makeMessage("two", "other", QStringLiteral("первая строка\nвторая строка"), DateTime::utc(2025, 1, 1, 12, 1)),
                            makeMessage("one", "other", QStringLiteral("первая строка вторая строка"), DateTime::utc(2025, 1, 1, 12, 0))};
    const QString sos = QStringLiteral("🆘 SOS | HIGH | PETROL_95\nНужна актуальная информация по топливу в этом регионе.\nДетали: у М-4");
    auto screen = open(kRoom, sos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    QApplication::processEvents();

    // The bubble with a line break is one line taller than the same words on one line.
    auto* model = screen->messageList()->messageModel();
    auto* delegate = screen->messageList()->messageDelegate();
    const int width = screen->messageList()->viewport()->width();
    const ChatMessageLayout broken = delegate->layoutFor(*model, 1, width);
    const ChatMessageLayout joined = delegate->layoutFor(*model, 0, width);
    ASSERT_EQ(model->messageAt(1).id, "two");
    EXPECT_GT(broken.text.height(), joined.text.height());

    // Copy keeps the break.
    screen->state().copyMessage(model->messageAt(1));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("первая строка\nвторая строка"));

    // The prefilled request keeps its lines, and the composer grows until all of them show:
    // nothing to scroll, the first line at the top.
    EXPECT_EQ(screen->composer()->toPlainText(), sos);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QApplication::processEvents();
        return screen->composer()->verticalScrollBar()->maximum() == 0;
    }));
    EXPECT_EQ(screen->composer()->cursorForPosition(QPoint(8, 8)).blockNumber(), 0);
    const int lines = int(screen->composer()->document()->size().height());
    EXPECT_GE(lines, 3);
    EXPECT_GE(screen->composer()->viewport()->height(), std::min(lines, ChatRoomScreen::kComposerMaxLines) *
                                                            screen->composer()->fontMetrics().lineSpacing());

    // Shift+Enter starts a new line; Enter sends the text with its lines.
    screen->state().setComposerText(QString());
    screen->composer()->clear();
    screen->composer()->setFocus();
    screen->composer()->insertPlainText(QStringLiteral("раз"));
    QTest::keyClick(screen->composer(), Qt::Key_Return, Qt::ShiftModifier);
    screen->composer()->insertPlainText(QStringLiteral("два"));
    QTest::keyClick(screen->composer(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isSending; }));
    EXPECT_EQ(repository->calls.filter("send").value(0), QStringLiteral("send раз\nдва"));
}

TEST_F(ChatRoomScreenTest, ARoomOpenedWhileTheBackendIsDownSaysSoAndLoadsWhenItAnswers) {
    repository->backendDown = true;
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    EXPECT_TRUE(screen->state().loadError.has_value());
    EXPECT_EQ(screen->subtitleLabel()->text(), "common.offline");
    EXPECT_EQ(screen->findChild<QLabel*>("chatRoomErrorText")->text(), "common.offline_retry");
    ASSERT_TRUE(repository->roomLink) << "the room watches its channel's link";

    // The channel cannot join while the backend is down; when it answers, the channel joins
    // and the room loads by itself.
    repository->roomLink(LiveLinkEvent::lost);
    repository->backendDown = false;
    repository->roomLink(LiveLinkEvent::joined);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading && !screen->state().messages.isEmpty(); }));
    EXPECT_FALSE(screen->state().loadError.has_value());
    EXPECT_FALSE(screen->state().connectionDown);
    EXPECT_EQ(screen->messageList()->model()->rowCount(), 2);
    EXPECT_NE(screen->subtitleLabel()->text(), "common.offline");
}

TEST_F(ChatRoomScreenTest, AnOpenRoomKeepsItsMessagesWhileDownAndFetchesWhatItMissed) {
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    ASSERT_TRUE(repository->roomLink);
    // A message sent after the first load but before the channel joined comes with the join.
    repository->messages.prepend(makeMessage("m0", "other", "до подключения", DateTime::utc(2025, 1, 1, 12, 1)));
    repository->roomLink(LiveLinkEvent::joined);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->messageList()->model()->rowCount() == 3; }));
    EXPECT_EQ(repository->calls.filter("messages").size(), 2);
    repository->roomLink(LiveLinkEvent::joined);  // a second join without a loss: nothing to fetch
    QTest::qWait(10);
    EXPECT_EQ(repository->calls.filter("messages").size(), 2);

    repository->backendDown = true;
    repository->roomLink(LiveLinkEvent::lost);
    EXPECT_EQ(screen->subtitleLabel()->text(), "common.offline");
    EXPECT_EQ(screen->messageList()->model()->rowCount(), 3);
    // A retry while down keeps the messages on screen.
    screen->state().loadMessages();
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository->calls.filter("messages").size() == 3; }));
    QTest::qWait(10);
    EXPECT_FALSE(screen->state().loadError.has_value());
    EXPECT_EQ(screen->findChild<QStackedWidget*>()->currentWidget(), screen->messageList());

    // The gateway is back: a message sent meanwhile never came live; the rejoin fetches it.
    repository->backendDown = false;
    repository->messages.prepend(makeMessage("m3", "other", "пока вас не было", DateTime::utc(2025, 1, 1, 12, 2)));
    repository->roomLink(LiveLinkEvent::joined);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->messageList()->model()->rowCount() == 4; }));
    EXPECT_FALSE(screen->state().connectionDown);
    EXPECT_EQ(screen->subtitleLabel()->text(), "chat.messages_count");
}

TEST_F(ChatRoomScreenTest, NoticesStandAboveTheComposerAndTheTabBar) {
    // The room inside a window with a bar at the bottom that keeps notices above it, as the
    // shell's tab bar does.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* room = new ChatRoomScreen(*container, kRoom, QStringLiteral("Водители"), std::nullopt);
    column->addWidget(room, 1);
    auto* tabBar = new QWidget(&window);
    tabBar->setFixedHeight(70);
    notice_placement::markNoticeFloor(tabBar);
    column->addWidget(tabBar);
    window.resize(360, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !room->state().isLoading; }));
    QWidget* composerBar = room->findChild<QWidget*>("chatComposerBar");
    ASSERT_NE(composerBar, nullptr);
    const auto inWindow = [&](QWidget* widget) { return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()); };

    QLabel* notice = showCommunityNotice(room, QStringLiteral("Не удалось отправить сообщение: попробуйте ещё раз чуть позже"));
    ASSERT_NE(notice, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(notice->geometry().intersects(inWindow(composerBar)));
    EXPECT_FALSE(notice->geometry().intersects(inWindow(tabBar)));
    EXPECT_LT(notice->geometry().bottom(), inWindow(tabBar).top());

    // The bar goes (the room is pushed over the shell): the notice stays above the composer.
    tabBar->hide();
    QApplication::processEvents();
    EXPECT_FALSE(notice->geometry().intersects(inWindow(composerBar)));
    EXPECT_GT(notice->geometry().bottom(), inWindow(composerBar).top() - 80) << "it moved down to the composer";

    // A narrower window keeps it above the composer too.
    window.resize(320, 560);
    QApplication::processEvents();
    EXPECT_FALSE(notice->geometry().intersects(inWindow(composerBar)));
    EXPECT_LE(notice->geometry().right(), window.width());
}

// The messages and the composer take the whole small window and keep a centred reading column
// on a wide one, while the composer's ground still spans the window.
TEST_F(ChatRoomScreenTest, TheMessagesAndTheComposerKeepAReadableColumnOnAWideWindow) {
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    auto* composerBar = screen->findChild<QWidget*>("chatComposerBar");
    auto* send = screen->findChild<QWidget*>("chatSendButton");
    ASSERT_NE(composerBar, nullptr);
    ASSERT_NE(send, nullptr);
    testing::atSmallAndWideWindow(screen.get(), [&](const QSize size) {
        QWidget* list = screen->messageList();
        for (QWidget* part : {list, static_cast<QWidget*>(screen->composer()), send}) {
            EXPECT_TRUE(testing::insideWidth(part, screen.get())) << part->objectName().toStdString();
        }
        EXPECT_TRUE(testing::centredIn(list, screen.get()));
        EXPECT_EQ(list->width(), std::min(size.width(), ReadableWidth::kReadableWidth));
        EXPECT_EQ(composerBar->width(), size.width());
        // The field and its button stand within the messages' column.
        const QRect column = testing::boxIn(list, screen.get());
        EXPECT_GE(testing::boxIn(screen->composer(), screen.get()).left(), column.left());
        EXPECT_LE(testing::boxIn(send, screen.get()).right(), column.right());
    });
}

TEST_F(ChatRoomScreenTest, AnAddressThatNamesNoRoomShowsTheLoadError) {
    auto screen = open(QStringLiteral("room,id=eq.1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    EXPECT_TRUE(screen->state().loadError.has_value());
    EXPECT_TRUE(repository->calls.filter("subscribe").isEmpty());
    auto* error = screen->findChild<QWidget*>("chatRoomError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
}


// At the keyboard: Escape closes the room's open sheet first, then leaves the room by its back
// arrow, even from the composer (a pushed room pops; a room with nothing below leads to the
// list of rooms).
TEST_F(ChatRoomScreenTest, EscapeClosesTheSheetThenLeavesTheRoom) {
    using platform::router::Route;
    using platform::router::RouteState;
    platform::router::RouterConfig config;
    config.initialLocation = QStringLiteral("/room");
    config.routes = {Route::page(AppRoutes::chat, [](const RouteState&) { return new QWidget; }),
                     Route::page(QStringLiteral("/room"), [this](const RouteState&) {
                         return new ChatRoomScreen(*container, kRoom, QStringLiteral("Водители"), std::nullopt);
                     })};
    testing::RoutedWindow window(std::move(config));
    ASSERT_TRUE(window.active());
    const auto room = [&] { return qobject_cast<ChatRoomScreen*>(window.currentPage()); };
    ASSERT_NE(room(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !room()->state().isLoading; }));

    room()->composer()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(room()->composer(), Qt::Key_Escape);
    EXPECT_EQ(window.router().currentLocation(), AppRoutes::chat);

    window.router().push(QStringLiteral("/room"));
    ASSERT_NE(room(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !room()->state().isLoading; }));
    room()->showMessageActions(room()->state().messages.at(0));
    ASSERT_EQ(openOverlays(window.window()).size(), 1);
    room()->composer()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(room()->composer(), Qt::Key_Escape);
    QTest::qWait(1);
    EXPECT_TRUE(openOverlays(window.window()).isEmpty());
    EXPECT_EQ(window.router().currentLocation(), QStringLiteral("/room"));
    QTest::keyClick(window.window(), Qt::Key_Escape);
    EXPECT_EQ(window.router().currentLocation(), AppRoutes::chat);
    EXPECT_EQ(window.router().pages().size(), 1u);
}
}  // namespace
}  // namespace korvanta
