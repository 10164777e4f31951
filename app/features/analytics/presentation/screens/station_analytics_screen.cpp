/*
 * Builds the station analytics page: a header card with the station id, a row of summary cards,
 * wait and supply charts and a list of peak-hour rows, all filled once from static data of
 * StationAnalyticsScreenState. An app-bar button opens a menu of two periods, and choosing one
 * calls setPeriod on the state. render() runs once at construction and again on each changed()
 * signal, and it only updates the button's text and width; the cards, charts and rows are not
 * rebuilt.
 */
#include "features/analytics/presentation/screens/station_analytics_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "features/analytics/presentation/widgets/analytics_charts.h"
#include "platform/i18n/translator.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_page_frame.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

namespace {

QString trKey(const QString& key) {
    return platform::i18n::tr(key);
}

// Each call makes a new parentless outlined frame from the dark theme's surface and outline
// colours with radius 16; it gets a parent when added to a layout.
QFrame* card() {
    const ThemeData t = AppTheme::darkTheme();
    return kit::outlinedFrame(nullptr, QStringLiteral("analyticsCard"), t.colors.surface, t.colors.outline, 16);
}

// A filled bar on a dark track, `share` of its width.
class ShareBar : public QWidget {
public:
    // share is a fraction of the width: 0.5 on a 200-pixel bar fills 100 pixels. The fixed height
    // of 8 with radius 4 makes both ends fully round.
    ShareBar(double share, QColor color) : share_(share), color_(color) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Track first: white at alpha 26 of 255, about 10% opacity, over the whole rect, then the
        // fill on top from the left edge.
        p.setBrush(QColor(255, 255, 255, 26));
        p.drawRoundedRect(rect(), 4, 4);
        p.setBrush(color_);
        p.drawRoundedRect(QRectF(0, 0, width() * share_, height()), 4, 4);
    }

private:
    double share_;
    QColor color_;
};

// The icon follows the title key: keys ending in "avg_wait" get a clock, all others a pump. The
// badge's colour and arrow follow isPositive: success colour with an up-right arrow, otherwise
// info colour with a down-right arrow.
QWidget* summaryCard(const SummaryCardData& data) {
    QFrame* frame = card();
    frame->setObjectName(QStringLiteral("analyticsCard"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    auto* top = new QHBoxLayout;
    auto* icon = kit::styledLabel(data.titleKey.endsWith(u"avg_wait") ? QStringLiteral("🕒") : QStringLiteral("⛽"),
                                  TextStyle{20, 0, QColor(data.color.rgb())}, nullptr, TextGround::frameless);
    const QColor badgeColor = QColor::fromRgba(data.isPositive ? palette::success : palette::info);
    auto* badge = new QLabel((data.isPositive ? QStringLiteral("↗ ") : QStringLiteral("↘ ")) + data.change);
    // Plain text so the change value is never read as rich text.
    badge->setTextFormat(Qt::PlainText);
    kit::setLook(badge, Look::AnalyticsChangeBadge, badgeColor);
    badge->setObjectName(QStringLiteral("changeBadge"));
    top->addWidget(icon);
    top->addStretch(1);
    top->addWidget(badge);
    column->addLayout(top);
    column->addWidget(kit::styledLabel(data.value, TextStyle{24, 800, Qt::white}, nullptr, TextGround::frameless));
    column->addWidget(kit::styledLabel(trKey(data.titleKey), TextStyle{12, 0, QColor(palette::neutral)}, nullptr, TextGround::frameless));
    return frame;
}

QLabel* sectionTitle(const QString& key) {
    auto* title = new QLabel(trKey(key));
    title->setTextFormat(Qt::PlainText);
    kit::setLook(title, Look::AnalyticsSectionTitle);
    return title;
}

}  // namespace

StationAnalyticsScreen::StationAnalyticsScreen(ProviderContainer&, QString stationId, QWidget* parent)
    : StateScreen(parent, std::move(stationId)) {
    setObjectName(QStringLiteral("StationAnalyticsScreen"));
    const auto frame = kit::buildPageFrame(this, trKey(QString::fromLatin1(kTitleKey)));

    periodButton_ = new QPushButton(frame.appBarActions);
    periodButton_->setObjectName(QStringLiteral("periodButton"));
    periodButton_->setCursor(Qt::PointingHandCursor);
    kit::setLook(periodButton_, Look::AnalyticsPeriod);
    frame.appBarActions->layout()->addWidget(periodButton_);
    connect(periodButton_, &QPushButton::clicked, this, [this] {
        // The menu is built afresh on each click, so the checked item matches the current period;
        // exec blocks until a choice or dismissal, and the menu is destroyed when the lambda
        // returns.
        QMenu menu(this);
        for (const auto& [value, key] : {std::pair{QStringLiteral("7d"), QStringLiteral("analytics.last_7_days")},
                                         std::pair{QStringLiteral("30d"), QStringLiteral("analytics.last_30_days")}}) {
            QAction* action = menu.addAction(trKey(key));
            action->setCheckable(true);
            action->setChecked(state_->period == value);
            // value is captured by copy because the loop's pairs are temporaries that end with the
            // loop.
            connect(action, &QAction::triggered, this, [this, value = value] { state_->setPeriod(value); });
        }
        // Opens just below the button's bottom-left corner.
        menu.exec(periodButton_->mapToGlobal(QPoint(0, periodButton_->height())));
    });

    QFrame* header = card();
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 14, 14, 14);
    headerRow->setSpacing(12);
    auto* pump = new QLabel(QStringLiteral("⛽"));
    pump->setTextFormat(Qt::PlainText);
    kit::setLook(pump, Look::AnalyticsPump);
    pump->setFixedSize(44, 44);
    pump->setAlignment(Qt::AlignCenter);
    auto* headerText = new QVBoxLayout;
    auto* idLabel = kit::styledLabel(state_->stationId, TextStyle{17, 700, Qt::white}, nullptr, TextGround::frameless);
    idLabel->setObjectName(QStringLiteral("stationIdLabel"));
    idLabel->setWordWrap(true);
    headerText->addWidget(idLabel);
    headerText->addWidget(kit::styledLabel(QStringLiteral("✔ Verified Station"), TextStyle{12, 0, QColor(palette::info)},
                                           nullptr, TextGround::frameless));
    headerRow->addWidget(pump);
    headerRow->addLayout(headerText, 1);
    frame.column->addWidget(header);

    auto* summaries = new QHBoxLayout;
    summaries->setSpacing(12);
    for (const SummaryCardData& data : StationAnalyticsScreenState::summaryCards()) {
        // Equal stretch makes the summary cards share the row width evenly.
        summaries->addWidget(summaryCard(data), 1);
    }
    frame.column->addLayout(summaries);

    frame.column->addWidget(sectionTitle(QStringLiteral("analytics.avg_wait")));
    waitChart_ = makeWaitChart({StationAnalyticsScreenState::weekdayNames(), StationAnalyticsScreenState::waitMinutes()});
    frame.column->addWidget(waitChart_);
    frame.column->addWidget(sectionTitle(QStringLiteral("analytics.supply_history")));
    supplyChart_ = makeSupplyChart({StationAnalyticsScreenState::weekdayNames(), StationAnalyticsScreenState::supplyBars()});
    frame.column->addWidget(supplyChart_);
    frame.column->addWidget(sectionTitle(QStringLiteral("analytics.peak_hours")));
    for (const PeakHourRowData& row : StationAnalyticsScreenState::peakHours()) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("peakHourRow"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 4, 0, 4);
        auto* time = kit::styledLabel(row.timeRange, TextStyle{13, 0, Qt::white});
        time->setFixedWidth(140);
        // Level text and bar share one colour, so each row reads as a single level.
        const QColor color = StationAnalyticsScreenState::peakColor(row.share);
        auto* level = kit::styledLabel(trKey(row.levelKey), TextStyle{12, 0, QColor(color.rgb())});
        // 70 wide at the least; the longest Russian level needs a little more.
        level->setMinimumWidth(70);
        level->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(time);
        // The bar is the only stretched item, so it takes whatever the 140-wide time and the level
        // leave.
        layout->addWidget(new ShareBar(row.share, color), 1);
        layout->addWidget(level);
        frame.column->addWidget(line);
    }
    // Trailing stretch keeps the content packed at the top when the page is taller.
    frame.column->addStretch(1);
    connect(state_, &StationAnalyticsScreenState::changed, this, &StationAnalyticsScreen::render);
    // First render so the button has its text before any changed() arrives.
    render();
}

void StationAnalyticsScreen::render() {
    periodButton_->setText(trKey(state_->periodLabelKey()) + QStringLiteral(" ▾"));
    // Set after the text so the minimum width fits the new label and a longer one is not clipped.
    periodButton_->setMinimumWidth(periodButton_->sizeHint().width());
}

}  // namespace korvanta
