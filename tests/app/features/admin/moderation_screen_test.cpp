// The moderation page: its rules as tables (reason chips, report details, times in UTC, the
// post ids line, the ban target) and the page through real widgets with a fake backend: only
// administrators stay, tab labels count the rows, a station report is dismissed in the reports
// table, a chat report is resolved with a ban, a failed resolution keeps the lists.
#include "features/admin/presentation/screens/moderation_screen.h"
#include "shared/widgets/community_overlays.h"
#include "platform/core/exception.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/readable_width.h"
#include "tests/support/window_geometry.h"
#include "tests/support/routed_window.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(ModerationRules, ReasonChips) {
    struct Case {
        QString reason;
        QString label;
        QRgb color;
    };
    for (const Case& c : {Case{"spam", "SPAM", 0xFFFFC107}, Case{"hate_speech", "HATE SPEECH", 0xFFF44336},
                          Case{"harassment", "HARASSMENT", 0xFFF44336}, Case{"abuse", "ABUSE", 0xFFF44336},
                          Case{"misleading", "MISLEADING", 0xFFFF9800}, Case{"misinformation", "MISINFORMATION", 0xFFFF9800},
                          Case{"other", "OTHER", 0xFF757575}, Case{"unknown", "UNKNOWN", 0xFF757575},
                          Case{"Spam", "SPAM", 0xFF757575}}) {
        EXPECT_EQ(ModerationScreenState::reasonLabel(c.reason), c.label);
        EXPECT_EQ(ModerationScreenState::reasonColor(c.reason).rgba(), c.color) << c.reason.toStdString();
    }
}

TEST(ModerationRules, ReportTimesAreNotConvertedToLocalTime) {
    struct Case {
        QJsonValue value;
        QString expected;
    };
    for (const Case& c : {Case{"2025-03-04T10:05:00+03:00", "04.03 07:05"}, Case{"2025-03-04T23:30:00Z", "04.03 23:30"},
                          Case{"2025-12-31T22:15:00", "31.12 22:15"}, Case{"yesterday", ""}, Case{QJsonValue(), ""},
                          Case{42, ""}}) {
        EXPECT_EQ(ModerationScreenState::formatReportTime(c.value), c.expected);
    }
}

TEST(ModerationRules, ReportDetailTexts) {
    struct Case {
        const char* row;
        bool isChat;
        bool isStation;
        ReportDetails expected;
    };
    const QList<Case> cases{
        {R"({"reporter_id":"r-1","reason":"abuse","details":"грубость","chat_messages":{"content":"текст","user_id":"a-1"}})",
         true, false, {"admin.chat_reports", "r-1", "a-1", "abuse", "грубость", "текст"}},
        {R"({"reporter_id":"r-2","reported_station":{"name":"","brand":"","city":"Тверь","address":""}})", false, true,
         {"admin.station_reports", "r-2", "", "unknown", "", "Тверь"}},
        {R"({"reason":"spam","reported_post":{"user_id":"a-3"}})", false, false,
         {"admin.post_reports", "", "a-3", "spam", "", "(empty)"}},
        {R"({"reported_post":null})", false, false, {"admin.post_reports", "", "", "unknown", "", "(empty)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModerationScreenState::reportDetails(json(c.row), c.isChat, c.isStation), c.expected) << c.row;
    }
    EXPECT_EQ(ModerationScreenState::stationPlaceLine(json(R"({"reported_station":{"brand":"Лукойл","city":"","address":"М-4"}})")),
              "Лукойл · М-4");
    EXPECT_EQ(ModerationScreenState::postIdsLine(json(R"({"reporter_id":"1a2b3c4d-aaaa","reported_post":{"user_id":"9f8e-bb"}})")),
              "R: 1a2b3c4d · A: 9f8e");
    EXPECT_EQ(ModerationScreenState::postIdsLine(json(R"({"reported_post":null})")), "");
    const auto ban = ModerationScreenState::banTarget(json(R"({"chat_messages":{"user_id":"u1","room_id":"r1"}})"));
    ASSERT_TRUE(ban.has_value());
    EXPECT_EQ(ban->first, "u1");
    EXPECT_EQ(ban->second, std::optional<QString>("r1"));
    EXPECT_FALSE(ModerationScreenState::banTarget(json(R"({"chat_messages":{"content":"x"}})")).has_value());
}

class FakeModerationBackend : public ModerationBackend {
public:
    ModerationReports reports;
    QStringList calls;
    bool failResolve = false;
    Task<ModerationReports> loadReports() override {
        calls << "load";
        co_return reports;
    }
    Task<void> resolveChatReport(QString id, QString status, std::optional<QString> ban, std::optional<QString> room) override {
        calls << QStringLiteral("chat %1 %2 %3 %4").arg(id, status, ban.value_or("-"), room.value_or("-"));
        if (failResolve) throw Exception("permission denied");
        co_return;
    }
    Task<void> resolvePostReport(QString id, QString status) override {
        calls << QStringLiteral("reports %1 %2").arg(id, status);
        if (failResolve) throw Exception("permission denied");
        co_return;
    }
};

class ModerationScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_shared<FakeModerationBackend>();
        backend->reports.chatReports = {json(
            R"({"id":"c1","reason":"abuse","created_at":"2025-03-04T10:05:00+03:00","reporter":{"display_name":"Борис"},
                "chat_messages":{"content":"грубость","user_id":"u1","room_id":"room1","users":{"display_name":"Анна"}}})")};
        backend->reports.stationReports = {json(R"({"id":"s1","reported_station":{"city":"Тверь"}})")};
    }
    void makeContainer(std::optional<bool> admin) {
        container = std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            moderationBackendProvider.overrideWithValue(std::static_pointer_cast<ModerationBackend>(backend)),
            moderationAccessProvider.overrideWithValue(admin),
        });
    }
    std::unique_ptr<ModerationScreen> open(std::optional<bool> admin) {
        makeContainer(admin);
        auto screen = std::make_unique<ModerationScreen>(*container);
        screen->resize(420, 800);
        screen->show();
        return screen;
    }
    void clickAction(QWidget* window, const QString& title) {
        QApplication::processEvents();
        for (auto* button : window->findChildren<QPushButton*>("overlaySheetAction")) {
            if (button->property("actionTitle") == title && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no action " << title.toStdString();
    }

    std::shared_ptr<FakeModerationBackend> backend;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(ModerationScreenTest, NonAdministratorsLoadNothing) {
    auto screen = open(false);
    QTest::qWait(5);
    EXPECT_TRUE(backend->calls.isEmpty());
    EXPECT_FALSE(screen->state().allowed);
}

TEST_F(ModerationScreenTest, TabsCardsAndResolutions) {
    auto screen = open(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    EXPECT_EQ(screen->tabBar()->tabText(0), "admin.chat_reports (1)");
    EXPECT_EQ(screen->tabBar()->tabText(1), "admin.post_reports (0)");
    EXPECT_EQ(screen->tabBar()->tabText(2), "admin.station_reports (1)");
    ASSERT_EQ(screen->cards(0).size(), 1);
    auto* time = screen->cards(0).first()->findChild<QLabel*>("reportTime");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), "04.03 07:05");
    // A station card: the name placeholder and the city alone.
    ASSERT_EQ(screen->cards(2).size(), 1);
    EXPECT_EQ(screen->cards(2).first()->findChild<QLabel*>("reportStationName")->text(), "admin.station_unknown");
    EXPECT_EQ(screen->cards(2).first()->findChild<QLabel*>("reportStationPlace")->text(), "Тверь");

    // The station report's sheet: empty author, dismiss goes to the reports table.
    screen->showReportDetails(screen->state().stationReports.first(), false, true);
    EXPECT_EQ(screen->findChild<QLabel*>("detailsAuthorId")->text(), "ID: ");
    // The sheet opens at 60 % of the height and its handle drags it between 30 % and 90 %.
    {
        auto* sheet = screen->findChild<OverlaySheet*>("reportDetailsSheet");
        ASSERT_NE(sheet, nullptr);
        EXPECT_DOUBLE_EQ(sheet->heightFraction(), 0.6);
        QWidget* handle = sheet->dragHandle();
        QWidget* window = sheet->parentWidget();
        const QPoint grip = handle->rect().center();
        const auto dragTo = [&](int windowY) {
            QTest::mousePress(handle, Qt::LeftButton, {}, grip);
            const QPoint target = handle->mapFrom(window, QPoint(grip.x(), windowY));
            QMouseEvent move(QEvent::MouseMove, target, handle->mapToGlobal(target), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(handle, &move);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(window, QPoint(grip.x(), windowY)));
        };
        dragTo(0);
        EXPECT_DOUBLE_EQ(sheet->heightFraction(), 0.9);
        EXPECT_EQ(sheet->panel()->height(), int(window->height() * 0.9));
        dragTo(window->height() - 5);
        EXPECT_DOUBLE_EQ(sheet->heightFraction(), 0.3);
        dragTo(window->height() / 2);
        EXPECT_NEAR(sheet->heightFraction(), 0.5, 0.05);
    }
    QTest::mouseClick(screen->findChild<QPushButton*>("detailsDismiss"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->calls.contains("reports s1 dismissed"); }));

    // The chat report: review, then ban its author from the message's room.
    backend->calls.clear();
    screen->showActionSheet(screen->state().chatReports.first(), true);
    clickAction(screen.get(), "admin.ban_user");
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->calls.size() >= 2; }));
    EXPECT_EQ(backend->calls, (QStringList{"chat c1 resolved u1 room1", "load"}));
    auto* notice = screen->findChild<QLabel*>("communityNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "admin.report_updated");

    // Post and station reports offer no ban.
    screen->showActionSheet(screen->state().stationReports.first(), false);
    QApplication::processEvents();
    QStringList titles;
    for (auto* button : screen->findChildren<QPushButton*>("overlaySheetAction")) {
        if (button->isVisible()) titles << button->property("actionTitle").toString();
    }
    EXPECT_EQ(titles, (QStringList{"admin.dismiss_report", "admin.hide_content"}));
}

TEST_F(ModerationScreenTest, AFailedResolutionShowsTheErrorAndKeepsTheLists) {
    auto screen = open(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    backend->failResolve = true;
    backend->calls.clear();
    screen->state().resolveChatReport("c1", "resolved");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QLabel*>("communityNotice") != nullptr; }));
    EXPECT_EQ(screen->findChild<QLabel*>("communityNotice")->text(), "common.error: Exception: permission denied");
    EXPECT_EQ(backend->calls, QStringList{"chat c1 resolved - -"});  // no reload
    EXPECT_EQ(screen->state().chatReports.size(), 1);
}


// At the keyboard: Escape leaves the screen by its back arrow (to the profile when nothing is
// below it), after closing a report's open action sheet first.
TEST_F(ModerationScreenTest, EscapeClosesTheSheetThenLeavesTheScreen) {
    using platform::router::Route;
    using platform::router::RouteState;
    makeContainer(true);
    platform::router::RouterConfig config;
    config.initialLocation = AppRoutes::moderation;
    config.routes = {Route::page(AppRoutes::profile, [](const RouteState&) { return new QWidget; }),
                     Route::page(AppRoutes::moderation,
                                 [this](const RouteState&) { return new ModerationScreen(*container); })};
    testing::RoutedWindow window(std::move(config));
    ASSERT_TRUE(window.active());
    ASSERT_NE(qobject_cast<ModerationScreen*>(window.currentPage()), nullptr);
    ASSERT_NE(OverlaySheet::open(window.currentPage(), QStringLiteral("Жалоба")), nullptr);
    window.currentPage()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window.window(), Qt::Key_Escape);
    EXPECT_TRUE(openOverlays(window.window()).isEmpty());
    EXPECT_EQ(window.router().currentLocation(), AppRoutes::moderation);
    QTest::keyClick(window.window(), Qt::Key_Escape);
    EXPECT_EQ(window.router().currentLocation(), AppRoutes::profile);
}

// The back arrow keeps its distance from the title, and on a wide window the tabs stay in the
// page's centred column instead of spreading across the window.
TEST_F(ModerationScreenTest, TheTabsKeepAReadableColumnAndTheTitleItsDistance) {
    auto screen = open(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().isLoading; }));
    auto* back = screen->findChild<QWidget*>("moderationBack");
    auto* title = screen->findChild<QWidget*>("pendingTitle");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(title, nullptr);
    testing::atSmallAndWideWindow(screen.get(), [&](const QSize size) {
        EXPECT_TRUE(testing::insideWidth(screen->tabBar(), screen.get()));
        EXPECT_TRUE(testing::centredIn(screen->tabBar(), screen.get()));
        EXPECT_EQ(screen->tabBar()->width(), std::min(size.width(), ReadableWidth::kReadableWidth));
        EXPECT_GE(testing::boxIn(title, screen.get()).left() - testing::boxIn(back, screen.get()).right(), 12);
    });
}

}  // namespace
}  // namespace korvanta
