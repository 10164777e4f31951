// The short notices of the pages outside the map, the feed and the chat: they stand above the
// tab bar, keep the snack-bar look whatever a feature names them, and stay a readable strip on a
// wide window; the wallet's and the roadside page's sheets do not stretch across a wide window.
#include "core/theme/app_theme.h"
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "features/road/presentation/widgets/road_overlay.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/notice_placement.h"
#include "shared/widgets/readable_width.h"
#include "widget_test_support.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace korvanta;

namespace {

// A window shaped like the shell: a page over a tab bar at the bottom, which notices stay above.
struct ShellLike {
    explicit ShellLike(QSize size) {
        window = std::make_unique<QWidget>();
        test::paintAsPage(*window);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        page = new QWidget(window.get());
        column->addWidget(page, 1);
        bar = new QWidget(window.get());
        bar->setFixedHeight(64);
        column->addWidget(bar);
        notice_placement::markNoticeFloor(bar);
        window->resize(size);
        window->show();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QWidget* page;
    QWidget* bar;
};

struct NoticeCase {
    const char* name;
    std::function<QLabel*(QWidget*, const QString&)> show;
};

const NoticeCase kCases[] = {
    {"auth", [](QWidget* host, const QString& text) { return kit::showNotice(host, text); }},
    {"loyalty", [](QWidget* host, const QString& text) { return showLoyaltyNotice(host, text); }},
    {"road", [](QWidget* host, const QString& text) { return showRoadNotice(host, text); }},
};

TEST(PageNotices, StandAboveTheTabBarWearTheSnackBarAndKeepAReadableWidth) {
    const QColor snackBar = AppTheme::darkTheme().snackBar.background;
    for (const NoticeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const QSize size : {QSize(360, 640), QSize(1920, 1080)}) {
            SCOPED_TRACE(size.width());
            ShellLike shell(size);
            QLabel* notice = c.show(shell.page, QStringLiteral("Номер карты скопирован"));
            ASSERT_NE(notice, nullptr);
            ShellLike::settle();
            const QRect noticeRect = notice->geometry();
            const QRect barRect = shell.bar->geometry();
            EXPECT_FALSE(noticeRect.intersects(barRect)) << "notice over the tab bar";
            EXPECT_LE(noticeRect.bottom(), barRect.top());
            EXPECT_GE(noticeRect.left(), notice_placement::kSideMargin);
            EXPECT_LE(noticeRect.right(), size.width() - notice_placement::kSideMargin);
            EXPECT_LE(noticeRect.width(), ReadableWidth::kReadableWidth);
            // Centred: as much room on the left as on the right (within a pixel).
            EXPECT_LE(std::abs(noticeRect.left() - (size.width() - noticeRect.right() - 1)), 1);

            // The style sheet still applies after the feature renamed the notice: its middle is
            // painted in the snack-bar colour, not left transparent over the page.
            const QImage picture = notice->grab().toImage();
            const QColor middle = picture.pixelColor(picture.width() / 2, 4);
            EXPECT_EQ(middle.rgb(), snackBar.rgb()) << middle.name().toStdString();

            // A window that grows keeps the notice above the bar.
            shell.window->resize(size.width(), size.height() + 100);
            ShellLike::settle();
            EXPECT_LE(notice->geometry().bottom(), shell.bar->geometry().top());
        }
    }
}

// The sheet panel of each kind of overlay: the wallet's (its own panel) and the roadside page's.
QWidget* openLoyaltySheet(QWidget* host) {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->addWidget(new QLabel(QStringLiteral("Добавить карту")));
    auto* overlay = new LoyaltyOverlay(host, panel, LoyaltyOverlay::Placement::sheet);
    return overlay->panel();
}

QWidget* openRoadSheet(QWidget* host) {
    auto* sheet = new RoadSheet(host, QStringLiteral("testRoadSheet"));
    sheet->content()->addWidget(new QLabel(QStringLiteral("Поделиться местоположением")));
    sheet->show();
    return sheet->findChild<QWidget*>(QStringLiteral("roadSheetPanel"));
}

TEST(PageSheets, SpanASmallWindowAndStayACentredSheetOnAWideOne) {
    const struct {
        const char* name;
        QWidget* (*open)(QWidget*);
        int maxWidth;
    } cases[] = {
        {"loyalty", openLoyaltySheet, LoyaltyOverlay::kMaxSheetWidth},
        {"road", openRoadSheet, RoadSheet::kMaxSheetWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QSize size : {QSize(360, 640), QSize(1920, 1080)}) {
            SCOPED_TRACE(size.width());
            ShellLike shell(size);
            QWidget* panel = c.open(shell.page);
            ASSERT_NE(panel, nullptr);
            ShellLike::settle();
            const QRect rect(panel->mapTo(shell.window.get(), QPoint(0, 0)), panel->size());
            EXPECT_EQ(rect.width(), std::min(size.width(), c.maxWidth));
            EXPECT_EQ(rect.left(), (size.width() - rect.width()) / 2);
            EXPECT_EQ(rect.bottom(), size.height() - 1) << "a sheet rises from the bottom edge";
        }
    }
}

}  // namespace
