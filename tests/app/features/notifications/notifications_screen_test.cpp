// The notifications page: the age text and the kinds as tables, and the page through real
// widgets with a fake repository: rows with the unread marks, the empty and failure views with
// retry, the empty view refreshing as the list does, and marking all read refreshing the list
// and the count (a failure refreshing nothing and saying so in a notice).
#include "features/notifications/presentation/screens/notifications_screen.h"
#include "platform/core/exception.h"
#include "platform/i18n/translator.h"
#include "shared/repositories/notification_repository.h"
#include "shared/widgets/community_overlays.h"
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/pull_to_refresh.h"
#include "tests/support/window_geometry.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(NotificationRules, TimeAgo) {
    const DateTime now = DateTime::utc(2025, 3, 10, 12, 0);
    struct Case {
        std::optional<QString> createdAt;
        QString expected;
    };
    for (const Case& c : {Case{"2025-03-10T11:59:30Z", "now"}, Case{"2025-03-10T12:05:00Z", "now"},
                          Case{"2025-03-10T11:01:00Z", "59 min ago"}, Case{"2025-03-10T10:00:00Z", "2h ago"},
                          Case{"2025-03-09T11:00:00Z", "1d ago"}, Case{"2025-03-10T14:00:00+03:00", "1h ago"},
                          Case{"soon", ""}, Case{std::nullopt, ""}}) {
        EXPECT_EQ(NotificationsScreenState::timeAgo(c.createdAt, now), c.expected) << c.createdAt.value_or("-").toStdString();
    }
}

TEST(NotificationRules, KindsAndUnreadState) {
    struct Case {
        const char* row;
        CommunityIcon icon;
        QRgb color;
        bool unread;
    };
    for (const Case& c : {Case{R"({"type":"badge_earned","is_read":true})", CommunityIcon::trophy, 0xFFFFD700, false},
                          Case{R"({"type":"fuel_alert","is_read":false})", CommunityIcon::fuelPump, 0xFF4CAF50, true},
                          Case{R"({"type":"tanker_alert"})", CommunityIcon::lorry, 0xFFFF6200, true},
                          Case{R"({"type":"post_helpful"})", CommunityIcon::thumbUp, 0xFF2196F3, true},
                          Case{R"({"type":"post_reply"})", CommunityIcon::chatBubbleFilled, 0xFFB0B0B0, true},
                          Case{R"({"type":"system"})", CommunityIcon::info, 0xFFFFC107, true},
                          Case{R"({"type":"promo"})", CommunityIcon::bell, 0xFFB0B0B0, true},
                          Case{R"({})", CommunityIcon::bell, 0xFFB0B0B0, true}}) {
        const NotificationItemData item = NotificationsScreenState::itemFor(json(c.row));
        EXPECT_EQ(item.icon, c.icon) << c.row;
        EXPECT_EQ(item.color.rgba(), c.color) << c.row;
        EXPECT_EQ(item.unread, c.unread) << c.row;
        EXPECT_TRUE(item.timeText.isEmpty());
    }
}

// The wheel turned up at `at` in `window` as the system delivers it: to the widget under the
// point, then on to its parents until one takes it.
void wheelUpAt(QWidget* window, QPoint at, int delta) {
    QWidget* target = window->childAt(at);
    for (QWidget* widget = target ? target : window; widget; widget = widget->parentWidget()) {
        const QPointF local = widget->mapFrom(window, QPointF(at));
        QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        if (QApplication::sendEvent(widget, &event) && event.isAccepted()) {
            return;
        }
    }
}

class FakeNotificationRepository : public NotificationRepository {
public:
    QList<QJsonObject> rows;
    bool failList = false;
    bool failMark = false;
    int listed = 0;
    int counted = 0;
    int marked = 0;
    Task<QList<QJsonObject>> getNotifications() override {
        ++listed;
        if (failList) throw Exception("offline");
        co_return rows;
    }
    Task<qint64> getUnreadCount() override {
        ++counted;
        co_return 0;
    }
    Task<void> markAllAsRead() override {
        ++marked;
        if (failMark) throw Exception("offline");
        for (QJsonObject& row : rows) row.insert("is_read", true);
        co_return;
    }
};

class NotificationsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        repository = std::make_shared<FakeNotificationRepository>();
        container = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            notificationRepositoryProvider.overrideWithValue(std::static_pointer_cast<NotificationRepository>(repository))});
    }
    std::unique_ptr<NotificationsScreen> open() {
        auto screen = std::make_unique<NotificationsScreen>(*container);
        screen->resize(420, 800);
        screen->show();
        return screen;
    }
    bool visible(QWidget* screen, const char* name) {
        auto* widget = screen->findChild<QWidget*>(name);
        return widget && widget->isVisible();
    }
    std::shared_ptr<FakeNotificationRepository> repository;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(NotificationsScreenTest, ListMarksReadAndRefreshes) {
    repository->rows = {json(R"({"title":"Новый значок","body":"Эксперт","type":"badge_earned"})"),
                        json(R"({"title":"Старое","is_read":true})")};
    container->read(unreadNotificationCountProvider);
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }));
    EXPECT_TRUE(screen->items().at(0)->property("unread").toBool());
    EXPECT_NE(screen->items().at(0)->findChild<QWidget*>("notificationUnreadDot"), nullptr);
    EXPECT_EQ(screen->items().at(1)->findChild<QWidget*>("notificationUnreadDot"), nullptr);

    QTest::mouseClick(screen->findChild<QPushButton*>("notificationsMarkRead"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository->listed == 2 && !screen->items().isEmpty(); }));
    EXPECT_EQ(repository->marked, 1);
    EXPECT_FALSE(screen->items().at(0)->property("unread").toBool());
    container->read(unreadNotificationCountProvider);
    EXPECT_EQ(repository->counted, 2);

}

// "Mark all read" failing says so in a short notice and refreshes nothing: the rows keep their
// true unread marks.
TEST_F(NotificationsScreenTest, AFailedMarkAllReadIsShown) {
    repository->rows = {json(R"({"title":"Новое","type":"fuel_alert"})"), json(R"({"title":"Старое","is_read":true})")};
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 2; }));

    repository->failMark = true;
    QTest::mouseClick(screen->findChild<QPushButton*>("notificationsMarkRead"), Qt::LeftButton);
    QLabel* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (notice = screen->findChild<QLabel*>("communityNotice")) != nullptr; }));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith(platform::i18n::tr(QStringLiteral("common.error")) + QStringLiteral(": ")));
    EXPECT_TRUE(notice->text().endsWith(QStringLiteral("offline"))) << notice->text().toStdString();
    EXPECT_EQ(repository->marked, 1);
    EXPECT_EQ(repository->listed, 1) << "a failed marking refreshes nothing";
    ASSERT_EQ(screen->items().size(), 2);
    EXPECT_TRUE(screen->items().at(0)->property("unread").toBool());
    EXPECT_FALSE(screen->items().at(1)->property("unread").toBool());
    EXPECT_FALSE(visible(screen.get(), "notificationsStale"));

    // Tried again once the backend answers: marked and reloaded.
    repository->failMark = false;
    QTest::mouseClick(screen->findChild<QPushButton*>("notificationsMarkRead"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return repository->listed == 2 && screen->items().size() == 2 && !screen->items().at(0)->property("unread").toBool();
    }));
}

// With no notifications the page refreshes as the list does: a pull on the empty view, or F5.
TEST_F(NotificationsScreenTest, TheEmptyViewRefreshes) {
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(screen.get(), "notificationsEmpty"); }));
    ASSERT_EQ(repository->listed, 1);

    // A pull: the wheel turned up over the empty view.
    auto* empty = screen->findChild<QWidget*>("notificationsEmpty");
    wheelUpAt(screen.get(), empty->mapTo(screen.get(), empty->rect().center()), PullToRefreshArea::kPullThreshold);
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository->listed == 2; })) << "the pull asked nothing";

    // F5, wherever the focus is on the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(screen.get(), "notificationsEmpty"); }));
    QTest::keyClick(screen.get(), Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository->listed == 3; })) << "F5 asked nothing";

    // The next answer has a row: the empty view gives way to it.
    repository->rows = {json(R"({"title":"Привет"})")};
    QTest::keyClick(screen.get(), Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 1; }));
    EXPECT_FALSE(visible(screen.get(), "notificationsEmpty"));
    EXPECT_TRUE(visible(screen.get(), "notificationsList"));
}

TEST_F(NotificationsScreenTest, EmptyAndFailureViews) {
    auto empty = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(empty.get(), "notificationsEmpty"); }));
    empty.reset();
    QTest::qWait(1);  // the list is dropped with its last watcher and loaded afresh

    repository->failList = true;
    auto failed = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(failed.get(), "notificationsError"); }));
    repository->failList = false;
    repository->rows = {json(R"({"title":"Привет"})")};
    QTest::mouseClick(failed->findChild<QPushButton*>("notificationsRetry"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed->items().size() == 1; }));
}

// A pull-to-refresh that fails keeps the rows and says they are the old ones; a reload after
// "mark all read" that fails shows the failure view, since the rows and their unread marks are
// out of date by then.
TEST_F(NotificationsScreenTest, AFailedReloadIsNeverSilent) {
    repository->rows = {json(R"({"title":"Новое","type":"fuel_alert"})")};
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 1; }));
    EXPECT_FALSE(visible(screen.get(), "notificationsStale"));

    repository->failList = true;
    auto* list = screen->findChild<PullToRefreshArea*>("notificationsList");
    ASSERT_NE(list, nullptr);
    emit list->refreshRequested();
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository->listed == 2 && visible(screen.get(), "notificationsStale"); }));
    EXPECT_TRUE(visible(screen.get(), "notificationsList")) << "the same list failing to refresh keeps its rows";
    EXPECT_EQ(screen->findChild<QLabel*>("notificationsStaleText")->text(),
              platform::i18n::tr(QStringLiteral("common.stale_list_failed")));

    // Marked read, but the reload fails: the unread rows on screen are no answer any more.
    QTest::mouseClick(screen->findChild<QPushButton*>("notificationsMarkRead"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository->listed == 3 && visible(screen.get(), "notificationsError"); }));
    EXPECT_EQ(repository->marked, 1);
    EXPECT_FALSE(visible(screen.get(), "notificationsList"));
    EXPECT_FALSE(visible(screen.get(), "notificationsStale"));

    repository->failList = false;
    QTest::mouseClick(screen->findChild<QPushButton*>("notificationsRetry"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(screen.get(), "notificationsList"); }));
    ASSERT_EQ(screen->items().size(), 1);
    EXPECT_FALSE(screen->items().at(0)->property("unread").toBool());
}

TEST_F(NotificationsScreenTest, ALongBodyEndsInAnEllipsisOnItsSecondLine) {
    QJsonObject row;
    row.insert("title", QStringLiteral("Цена снизилась"));
    row.insert("body", QStringLiteral("На станции у вас рядом бензин АИ-95 подешевел на два рубля за литр. ").repeated(6).trimmed());
    repository->rows = {row};
    auto screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->items().size() == 1; }));
    auto* body = screen->items().at(0)->findChild<ElidedLinesLabel*>("notificationBody");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->text().count(QLatin1Char('\n')) == 1; })) << body->text().toStdString();
    EXPECT_TRUE(body->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(body->height(), body->fontMetrics().lineSpacing() * 2) << "two whole lines, none sliced";
}

// The back arrow keeps the app bars' distance from the title.
TEST_F(NotificationsScreenTest, TheBackArrowKeepsItsDistanceFromTheTitle) {
    auto screen = open();
    QApplication::processEvents();
    auto* back = screen->findChild<QWidget*>("notificationsBack");
    auto* title = screen->findChild<QWidget*>("pendingTitle");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_GE(testing::boxIn(title, screen.get()).left() - testing::boxIn(back, screen.get()).right(), 12);
}

}  // namespace
}  // namespace korvanta
