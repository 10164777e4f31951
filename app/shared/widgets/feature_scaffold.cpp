/*
 * Builds the shared frame of a feature page and runs its pull-to-refresh. build() stacks an
 * animated background, an app bar with a hidden back button, a fitted title and the actions, and a
 * scroll area holding a header card (icon, title, subtitle) and the body; the header and body each
 * enter with a FadeSlideIn. The refresh indicator and the floating button are children outside the
 * layout, positioned by placeOverlays() on every resize and pull change. An event filter on the
 * scroll viewport turns wheel turns and left-button drags at the top into pull_. Reaching
 * kPullToRefresh calls refresh(), which runs the refresh action in scope_ and resets the pull
 * afterwards.
 */
#include "shared/widgets/feature_scaffold.h"

#include "core/theme/palette.h"
#include "shared/widgets/elided_lines.h"

#include "core/theme/app_theme.h"
#include "core/theme/motion.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/router/router.h"
#include "platform/router/navigator.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/fade_slide_in.h"
#include "shared/widgets/glass_card.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/in_window_overlay.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/layout_child.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace korvanta {

namespace {

constexpr int kIndicatorSize = 40;
// Upper bound on pull_ in points, so a long drag or many wheel notches stop at 96.
constexpr int kMaxPull = 96;

// The translucent bar at the top of the page.
class AppBar : public QWidget {
public:
    explicit AppBar(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedHeight(FeatureScaffold::kAppBarHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AppTheme::darkTheme().appBar.background);
    }
};

// The header's icon, painted at the screen's pixel density.
class IconView : public QWidget {
public:
    IconView(QIcon icon, int size) : icon_(std::move(icon)) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        icon_.paint(&painter, rect());
    }

private:
    QIcon icon_;
};

}  // namespace

// The pull-to-refresh circle: a dark disc with an arc in the primary colour that grows as the
// content is pulled and turns while the refresh runs.
class RefreshIndicatorView : public QWidget {
public:
    explicit RefreshIndicatorView(QWidget* parent) : QWidget(parent) {
        setFixedSize(kIndicatorSize, kIndicatorSize);
        // Mouse events pass through the indicator to the content it covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        spin_.setStartValue(0.0);
        spin_.setEndValue(360.0);
        spin_.setDuration(1000);
        // A loop count of -1 makes one turn every 1000 ms repeat until stopped.
        spin_.setLoopCount(-1);
        QObject::connect(&spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toDouble();
            update();
        });
        hide();
    }

    void setProgress(double progress) {
        progress_ = std::clamp(progress, 0.0, 1.0);
        update();
    }

    void setSpinning(bool spinning) {
        // With reduced motion the arc does not turn; the indicator shows a still arc instead.
        if (spinning && !Motion::reduced()) {
            spin_.start();
        } else {
            spin_.stop();
            angle_ = 0;
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData theme = AppTheme::darkTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.colors.surface);
        painter.drawEllipse(disc);
        const QRectF arc = disc.adjusted(9, 9, -9, -9);
        painter.setPen(QPen(theme.colors.primary, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // QPainter arcs are in sixteenths of a degree. The arc starts at the top (90°) minus the
        // spin angle, and a negative sweep runs clockwise. While spinning, the sweep is fixed at
        // 270°; otherwise it follows the pull, so progress 0.5 draws 150°. Under reduced motion
        // the spin never runs, so a refresh shows a still 300° arc.
        const double sweep = spin_.state() == QAbstractAnimation::Running ? 270.0 : 300.0 * progress_;
        painter.drawArc(arc, int((90.0 - angle_) * 16), int(-sweep * 16));
    }

private:
    double progress_ = 0;
    double angle_ = 0;
    QVariantAnimation spin_;
};

FeatureScaffold::FeatureScaffold(const QString& titleKey, const QString& subtitleKey, const QIcon& icon,
                                 QWidget* body, QList<QWidget*> actions, QWidget* floatingButton,
                                 RefreshAction onRefresh, QWidget* parent)
    : QWidget(parent),
      titleKey_(titleKey),
      subtitleKey_(subtitleKey),
      body_(body),
      floatingButton_(floatingButton),
      onRefresh_(std::move(onRefresh)) {
    for (QWidget* action : actions) actions_.append(action);
    build(icon);
}

FeatureScaffold::FeatureScaffold(const QString& titleKey, const QString& subtitleKey, Glyph icon,
                                 QWidget* body, QList<QWidget*> actions, QWidget* floatingButton,
                                 RefreshAction onRefresh, QWidget* parent)
    : FeatureScaffold(titleKey, subtitleKey, glyphIcon(icon, QColor::fromRgba(palette::primary)), body,
                      std::move(actions), floatingButton, std::move(onRefresh), parent) {}

FeatureScaffold::FeatureScaffold(FeaturePage page, QWidget* body, QList<QWidget*> actions,
                                 QWidget* floatingButton, RefreshAction onRefresh, QWidget* parent)
    : FeatureScaffold(featurePageInfo(page).titleKey, featurePageInfo(page).subtitleKey,
                      featurePageInfo(page).icon, body, std::move(actions), floatingButton, std::move(onRefresh),
                      parent) {}

FeatureScaffold::~FeatureScaffold() = default;

FeaturePageInfo featurePageInfo(FeaturePage page) {
    switch (page) {
    case FeaturePage::loyaltyCards:
        return {QStringLiteral("loyalty.my_cards"), QStringLiteral("loyalty.cards_subtitle"), Glyph::creditCard};
    case FeaturePage::loyaltyHub:
        return {QStringLiteral("loyalty.title"), QStringLiteral("loyalty.subtitle"), Glyph::membershipCard};
    case FeaturePage::obdHub:
        return {QStringLiteral("obd.title"), QStringLiteral("obd.subtitle"), Glyph::speedometer};
    case FeaturePage::vehicleHub:
        return {QStringLiteral("vehicle.title"), QStringLiteral("vehicle.subtitle"), Glyph::garage};
    case FeaturePage::obdConnect:
        return {QStringLiteral("obd.connect_title"), QStringLiteral("obd.connect_subtitle"),
                Glyph::bluetoothConnected};
    case FeaturePage::onTheRoad:
        return {QStringLiteral("road.title"), QStringLiteral("road.subtitle"), Glyph::route};
    case FeaturePage::partsStores:
        return {QStringLiteral("road.parts_title"), QStringLiteral("road.parts_subtitle"), Glyph::buildCircle};
    }
    // Reached only for a value outside the listed cases; the page then gets empty keys and a
    // default glyph.
    return {};
}

void FeatureScaffold::build(const QIcon& icon) {
    const ThemeData theme = AppTheme::darkTheme();
    auto* outer = bareColumn(this);

    auto* page = new QWidget;
    // The background is the only widget in the outer column; the page, with its bar and scroll
    // area, is given to it.
    background_ = new AnimatedRuBackground(page, true, true, kBackgroundIntensity);
    outer->addWidget(background_);

    auto* column = bareColumn(page);

    // App bar: back arrow (when asked for), title, actions.
    auto* bar = new AppBar;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 8, 0);
    barRow->setSpacing(4);
    back_ = new QToolButton;
    back_->setIcon(glyphIcon(Glyph::arrowBack, theme.appBar.foreground));
    back_->setIconSize(QSize(24, 24));
    back_->setFixedSize(48, 48);
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Hidden until setBackButtonVisible(true), which installFeatureFrame calls.
    back_->setVisible(false);
    in_window_overlay::markBackButton(back_);
    connect(back_, &QToolButton::clicked, this, &FeatureScaffold::backRequested);
    barRow->addWidget(back_);
    barRow->addSpacing(12);
    // A long title shrinks, then takes two lines, before it is cut; the bar never outgrows the window.
    appBarTitle_ = new FittedTitleLabel(platform::i18n::tr(titleKey_));
    appBarTitle_->setFont(theme.appBar.title.font());
    appBarTitle_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(theme.appBar.foreground)));
    // The title takes the stretch, so the actions keep their own widths. Because FittedTitleLabel
    // ignores its width hint, the bar cannot grow for a long title.
    barRow->addWidget(appBarTitle_, 1);
    for (const QPointer<QWidget>& action : actions_) {
        // Actions are held as QPointer, so one already deleted is skipped.
        if (action) barRow->addWidget(action);
    }
    column->addWidget(bar);

    // Body: header card and page content, in a scroll view that can always be pulled.
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(0);

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(14);
    headerRow->addWidget(new IconView(icon, 32), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(6);
    cardTitle_ = new QLabel(platform::i18n::tr(titleKey_));
    cardTitle_->setTextFormat(Qt::PlainText);
    cardTitle_->setWordWrap(true);
    cardTitle_->setFont(TextStyle{18, 800, Qt::white}.font());
    cardTitle_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kit::htmlColor(QColor(palette::white))));
    cardSubtitle_ = new QLabel(platform::i18n::tr(subtitleKey_));
    cardSubtitle_->setTextFormat(Qt::PlainText);
    cardSubtitle_->setWordWrap(true);
    cardSubtitle_->setFont(theme.text.bodyMedium.font());
    cardSubtitle_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(theme.secondaryText)));
    texts->addWidget(cardTitle_);
    texts->addWidget(cardSubtitle_);
    headerRow->addLayout(texts, 1);

    stack->addWidget(new FadeSlideIn(new GlassCardV2(header)));
    stack->addSpacing(16);
    // The body enters 80 ms after the header card, which starts with no delay, so the two are
    // staggered.
    if (body_) stack->addWidget(new FadeSlideIn(body_, 80));
    // The trailing stretch keeps short content at the top of the scroll area.
    stack->addStretch(1);
    scroll_->setWidget(content);
    // Wheel and mouse events arrive at the viewport, not at the scroll area, so the filter is
    // installed there.
    scroll_->viewport()->installEventFilter(this);
    column->addWidget(scroll_, 1);

    indicator_ = new RefreshIndicatorView(this);
    if (floatingButton_) {
        // Parented to the frame, not added to a layout, so it floats over the content. show() is
        // needed because setParent leaves a widget hidden.
        floatingButton_->setParent(this);
        floatingButton_->show();
    }
    wheelSettle_.setSingleShot(true);
    wheelSettle_.setInterval(350);
    connect(&wheelSettle_, &QTimer::timeout, this, [this] {
        // 350 ms after the last wheel notch that stayed short of the threshold, the pull snaps
        // back, unless a refresh has started in the meantime.
        if (!refreshing_) setPull(0);
    });
    placeOverlays();
}

QString FeatureScaffold::titleText() const { return cardTitle_->text(); }

QString FeatureScaffold::subtitleText() const { return cardSubtitle_->text(); }

void FeatureScaffold::setBackButtonVisible(bool visible) { back_->setVisible(visible); }

void FeatureScaffold::refresh() {
    // A second refresh while one is running, or a frame without a refresh action, does nothing.
    if (!onRefresh_ || refreshing_) return;
    refreshing_ = true;
    dragging_ = false;
    wheelSettle_.stop();
    // The pull is held at the threshold with a full arc while the action runs, whatever distance
    // started it.
    pull_ = kPullToRefresh;
    indicator_->setProgress(1.0);
    indicator_->setSpinning(true);
    indicator_->show();
    indicator_->raise();
    placeOverlays();
    scope_.launch(runRefresh());
}

Task<void> FeatureScaffold::runRefresh() {
    try {
        co_await onRefresh_();
    } catch (...) {
        AppLogger::error(QStringLiteral("Refreshing the page failed"), std::current_exception());
    }
    refreshing_ = false;
    indicator_->setSpinning(false);
    setPull(0);
    emit refreshFinished();
}

void FeatureScaffold::setPull(double distance) {
    pull_ = std::clamp(distance, 0.0, double(kMaxPull));
    // Progress is pull over threshold and is clamped to 1 by the indicator, so pulling past the
    // threshold keeps the arc full.
    indicator_->setProgress(pull_ / kPullToRefresh);
    indicator_->setVisible(pull_ > 0 || refreshing_);
    indicator_->raise();
    placeOverlays();
}

void FeatureScaffold::placeOverlays() {
    if (indicator_ && scroll_) {
        const int top = scroll_->mapTo(this, QPoint(0, 0)).y();
        // The indicator rides down 0.6 points per pulled point, up to the threshold. Its y is top
        // − 40 + travel + 12, so while refreshing it sits at top − 4, just overlapping the scroll
        // area's top edge.
        const double travel = refreshing_ ? 24.0 : std::min(pull_, double(kPullToRefresh)) * 0.6;
        indicator_->move((width() - kIndicatorSize) / 2, top - kIndicatorSize + int(travel) + 12);
    }
    if (floatingButton_) {
        floatingButton_->adjustSize();
        const QSize s = floatingButton_->size();
        // Bottom-right corner, 16 px in from both edges, after adjustSize picks up any text
        // change.
        floatingButton_->move(width() - 16 - s.width(), height() - 16 - s.height());
        floatingButton_->raise();
    }
}

void FeatureScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool FeatureScaffold::eventFilter(QObject* watched, QEvent* event) {
    // With no refresh action, or while a refresh runs, every event goes through untouched.
    if (!scroll_ || watched != scroll_->viewport() || !onRefresh_ || refreshing_) {
        return QWidget::eventFilter(watched, event);
    }
    const bool atTop = scroll_->verticalScrollBar()->value() <= scroll_->verticalScrollBar()->minimum();
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int dy = wheel->angleDelta().y();
        if (atTop && dy > 0) {
            // A notch (120) pulls a quarter of that many points.
            setPull(pull_ + dy / 4.0);
            if (pull_ >= kPullToRefresh) {
                refresh();
            } else {
                // Each short notch restarts the settle timer, so the pull only collapses after the
                // wheel has stopped.
                wheelSettle_.start();
            }
            return true;
        }
        // Scrolling down while pulled collapses the pull and consumes the event, so the content
        // does not scroll in the same step.
        if (pull_ > 0 && dy < 0) {
            setPull(0);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A drag can turn into a pull only if it starts while the content is scrolled to the top.
        if (mouse->button() == Qt::LeftButton && atTop) {
            dragging_ = true;
            dragStartY_ = mouse->position().y();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragging_ && (mouse->buttons() & Qt::LeftButton)) {
            // The pull follows the pointer at half speed, as an overscroll does.
            setPull(std::max(0.0, (mouse->position().y() - dragStartY_) * 0.5));
            // The move is consumed only once it pulls, so drags upward still reach the content.
            return pull_ > 0;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (dragging_) {
            dragging_ = false;
            if (pull_ >= kPullToRefresh) {
                refresh();
            } else {
                setPull(0);
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

FeatureScaffold* installFeatureFrame(QWidget* page, FeatureScaffold* frame, const QString& fallback) {
    auto* layout = bareColumn(page);
    layout->addWidget(frame);
    frame->setBackButtonVisible(true);
    // A QPointer is captured so the lambda does not keep a raw pointer to the page; the connection
    // also ends with the page, its context object.
    const QPointer<QWidget> owner(page);
    QObject::connect(frame, &FeatureScaffold::backRequested, page,
                     [owner, fallback] { kit::leavePage(owner, fallback); });
    return frame;
}

FeatureScaffold* installProfileMenuFrame(QWidget* screen, FeatureScaffold* frame) {
    return installFeatureFrame(screen, frame, AppRoutes::profile);
}

}  // namespace korvanta
