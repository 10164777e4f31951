/*
 * Frames the tab pages: a column holds the animated background, which hosts the shell's child
 * navigator, above a bottom bar of five tab buttons, while a round create button floats over the
 * map tab only. Every route change and every construction goes through indexForLocation and then
 * applyIndex, which select one button, set the background's roads, cars and intensity, and show or
 * hide the create button. The tab icons are vector paths on a 24-point grid, and paintShellTabIcon
 * draws them both for the buttons and for the QIcon engine. Construction launches a task that
 * reloads the user and then records the last activity; each tab tap records it again.
 */
#include "shared/widgets/main_shell.h"

#include "core/theme/app_theme.h"
#include "platform/async/sleep.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/providers/current_user_provider.h"
#include "shared/repositories/user_repository.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/glyph_icons.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/notice_placement.h"
#include "shared/widgets/painter_paths.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <chrono>

namespace korvanta {

namespace {

// Indexed by tab number in the ShellTab order. The same index picks the label key below, the
// button's object name and the icon drawn in paintShellTabIcon.
const QString kTabLocations[MainShell::kTabCount] = {
    QStringLiteral("/map"), QStringLiteral("/feed"), QStringLiteral("/chat"),
    QStringLiteral("/fuel-hero"), QStringLiteral("/profile"),
};
// Each key is translated once, when its button is built.
const QString kTabLabelKeys[MainShell::kTabCount] = {
    QStringLiteral("nav.map"), QStringLiteral("nav.feed"), QStringLiteral("nav.chat"),
    QStringLiteral("nav.hero"), QStringLiteral("nav.profile"),
};

// ---- tab icons, drawn on a 24 x 24 grid --------------------------------------------------------

QPainterPath mapIcon() {
    // A map folded in three panels.
    return polygonPath({{3, 5.5}, {9, 3.5}, {15, 5.5}, {21, 3.5}, {21, 18.5}, {15, 20.5}, {9, 18.5}, {3, 20.5}});
}

// Two rounded rectangles that overlap between y 9 and 14. Filled with the winding rule they merge
// into one solid shape; as an outline, both edges show.
QPainterPath feedIcon() {
    // Three stacked cards, the front one largest.
    QPainterPath path;
    path.addRoundedRect(QRectF(7, 3, 14, 11), 2, 2);
    path.addRoundedRect(QRectF(3, 9, 14, 12), 2, 2);
    return path;
}

// A speech bubble whose corners are rounded with a radius of 3 by quadTo. Its tail runs from (9,
// 17.5) down to (4.5, 21) and back up to (4.5, 17.2) before the lower-left corner.
QPainterPath chatIcon() {
    QPainterPath path;
    path.moveTo(6, 3.5);
    path.lineTo(18, 3.5);
    path.quadTo(21, 3.5, 21, 6.5);
    path.lineTo(21, 14.5);
    path.quadTo(21, 17.5, 18, 17.5);
    path.lineTo(9, 17.5);
    path.lineTo(4.5, 21);
    path.lineTo(4.5, 17.2);
    path.quadTo(3, 16.5, 3, 14.5);
    path.lineTo(3, 6.5);
    path.quadTo(3, 3.5, 6, 3.5);
    path.closeSubpath();
    return path;
}

// The cup's rim runs from (7, 3.5) to (17, 3.5). Its sides go down to y 9, two cubics round the
// bowl to (12, 14.5), and the path closes. The stem rectangle then spans y 14.5 to 18, exactly
// where the base begins.
QPainterPath trophyIcon() {
    QPainterPath path = polylinePath({{7, 3.5}, {17, 3.5}, {17, 9}});
    path.cubicTo(17, 12.3, 14.8, 14.5, 12, 14.5);
    path.cubicTo(9.2, 14.5, 7, 12.3, 7, 9);
    path.closeSubpath();
    path.addRect(QRectF(11, 14.5, 2, 3.5));
    path.addRoundedRect(QRectF(7.5, 18, 9, 2.5), 1, 1);
    return path;
}

// Open curves kept apart from the cup, because filling them would turn the handles into solid
// lobes. paintShellTabIcon always strokes them.
QPainterPath trophyHandles() {
    QPainterPath path;
    path.moveTo(7, 5.5);
    path.cubicTo(3.5, 5.5, 3.5, 10.5, 7.6, 10.8);
    path.moveTo(17, 5.5);
    path.cubicTo(20.5, 5.5, 20.5, 10.5, 16.4, 10.8);
    return path;
}

// A head of radius 4 centred at (12, 8). The shoulders form a separate subpath that rises from (4,
// 20.5) to (12, 14), falls to (20, 20.5) and closes along the bottom.
QPainterPath personIcon() {
    QPainterPath path;
    path.addEllipse(QPointF(12, 8), 4, 4);
    path.moveTo(4, 20.5);
    path.cubicTo(4, 15.5, 8, 14, 12, 14);
    path.cubicTo(16, 14, 20, 15.5, 20, 20.5);
    path.closeSubpath();
    return path;
}

// Paints icons at any size and colour for QIcon.
class ShellTabIconEngine : public VectorIconEngine {
public:
    // Holds everything the painting needs, so clone() can rebuild an equal engine.
    ShellTabIconEngine(int tab, bool filled, QColor color) : tab_(tab), filled_(filled), color_(color) {}
    // Mode and state are ignored: a disabled or active icon looks the same. paintShellTabIcon
    // centres the square grid within `rect`.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        paintShellTabIcon(*painter, tab_, filled_, rect, color_);
    }
    QIconEngine* clone() const override { return new ShellTabIconEngine(tab_, filled_, color_); }

private:
    int tab_;
    bool filled_;
    QColor color_;
};

// ---- the navigation bar ----------------------------------------------------------------------

// One tab of the bar: the icon (inside a pill when selected) over the translated label.
class ShellTabButton : public QAbstractButton {
public:
    // The object name is "shellTab:" plus the location, e.g. "shellTab:/feed" for index 1. The
    // Expanding policy makes the five buttons share the bar's width. With NoFocus, a tap does not
    // take the keyboard focus.
    ShellTabButton(int index, QWidget* parent) : QAbstractButton(parent), index_(index) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setObjectName(QStringLiteral("shellTab:") + kTabLocations[index]);
        setText(platform::i18n::tr(kTabLabelKeys[index]));
        setAccessibleName(text());
    }
    // Repaints only on a real change.
    void setSelected(bool selected) {
        if (selected_ != selected) {
            selected_ = selected;
            update();
        }
    }
    bool selected() const { return selected_; }

protected:
    // The 64 x 32 pill is centred across the button at y 10. The 24-point icon is centred on the
    // pill's middle (y 26), so it spans y 14 to 38. The label starts 4 below the pill's bottom (y
    // 46) and is elided to the width less 4.
    void paintEvent(QPaintEvent*) override {
        const ThemeData theme = AppTheme::darkTheme();
        const QColor color = selected_ ? theme.navigationBar.selected : theme.navigationBar.unselected;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double centreX = width() / 2.0;
        const QRectF pill(centreX - 32, 10, 64, 32);
        if (selected_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.navigationBar.indicator);
            painter.drawRoundedRect(pill, 16, 16);
        }
        paintShellTabIcon(painter, index_, selected_, QRectF(centreX - 12, pill.center().y() - 12, 24, 24), color);
        const TextStyle& style = selected_ ? theme.navigationBar.selectedLabel : theme.navigationBar.unselectedLabel;
        QFont font = theme.baseFont();
        font.setPixelSize(style.size);
        font.setWeight(selected_ ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(color);
        const QRectF labelBox(0, pill.bottom() + 4, width(), height() - pill.bottom() - 4);
        painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 4));
    }

private:
    int index_;
    bool selected_ = false;
};

// A fixed height of 70. Marking the bar as a notice floor makes notices rise above it rather than
// cover it.
class ShellNavigationBar : public QWidget {
public:
    explicit ShellNavigationBar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("shellNavigationBar"));
        setFixedHeight(MainShell::kNavigationBarHeight);
        notice_placement::markNoticeFloor(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData theme = AppTheme::darkTheme();
        QPainter painter(this);
        painter.fillRect(rect(), theme.navigationBar.background);
        // A one-pixel line across the top, white at alpha 20, separates the bar from the page.
        painter.fillRect(QRect(0, 0, width(), 1), QColor(255, 255, 255, 20));
    }
};

// The round create button: primary colour, a white plus of size 28, a soft shadow beneath.
class CreatePostButton : public QAbstractButton {
public:
    // The widget is 56 + 8 = 64 points square. The circle sits 4 in from each side and 3 from the
    // top, which leaves 5 below for the shadow.
    explicit CreatePostButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("create_post_fab"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // Room around the circle for its shadow.
        setFixedSize(MainShell::kCreateButtonSize + 8, MainShell::kCreateButtonSize + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData theme = AppTheme::darkTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(4, 3, MainShell::kCreateButtonSize, MainShell::kCreateButtonSize);
        painter.setPen(Qt::NoPen);
        // Three translucent ellipses, each moved down by 1 and grown by i. For i = 3 the ellipse
        // spans x 1 to 63 and y 2 to 64. Where they overlap, the alpha builds up toward the lower
        // middle, so the shadow reads heavier beneath the circle.
        for (int i = 3; i >= 1; --i) {
            painter.setBrush(QColor(0, 0, 0, 28));
            painter.drawEllipse(circle.translated(0, 1).adjusted(-i, -i + 1, i, i + 1));
        }
        QColor fill = theme.fab.background;
        if (isDown()) {
            fill = fill.darker(115);
        }
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        // Half of 28 is 14, so each arm reaches 8.4 from the centre.
        const double half = MainShell::kCreateIconSize / 2.0;
        const QPointF centre = circle.center();
        QPen pen(theme.fab.foreground, 2.6, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // The plus fills about 60 % of its 28-point box, as the standard add icon does.
        const double arm = half * 0.6;
        painter.drawLine(QPointF(centre.x() - arm, centre.y()), QPointF(centre.x() + arm, centre.y()));
        painter.drawLine(QPointF(centre.x(), centre.y() - arm), QPointF(centre.x(), centre.y() + arm));
    }
    // Only the circle reacts: the centre is (32, 31) with a radius of 28. (60, 31) lies exactly on
    // the edge and counts; a corner such as (62, 62) does not.
    bool hitButton(const QPoint& pos) const override {
        const QPointF centre(4 + MainShell::kCreateButtonSize / 2.0, 3 + MainShell::kCreateButtonSize / 2.0);
        const QPointF d = QPointF(pos) - centre;
        return d.x() * d.x() + d.y() * d.y() <= (MainShell::kCreateButtonSize / 2.0) * (MainShell::kCreateButtonSize / 2.0);
    }
};

}  // namespace

// Tab 3 also draws its handles. Any value outside 0 to 3, negatives included, draws the person.
void paintShellTabIcon(QPainter& painter, int tab, bool filled, const QRectF& box, const QColor& color) {
    QPainterPath path;
    QPainterPath strokes;  // parts that are always lines
    switch (tab) {
    case 0: path = mapIcon(); break;
    case 1: path = feedIcon(); break;
    case 2: path = chatIcon(); break;
    case 3:
        path = trophyIcon();
        strokes = trophyHandles();
        break;
    default: path = personIcon(); break;
    }
    // Saved and restored so that the caller's pen, brush and transform come back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The grid scales to the box's shorter side and is centred along the longer one. A 40 x 30 box
    // gives a scale of 1.25, so the icon is 30 x 30 and shifted 5 to the right.
    const double scale = std::min(box.width(), box.height()) / 24.0;
    painter.translate((box.width() - 24 * scale) / 2, (box.height() - 24 * scale) / 2);
    painter.scale(scale, scale);
    // The width is in grid units, so the stroke grows with the icon's size.
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (filled) {
        // Winding fill keeps the feed icon's overlapping cards solid. The default odd-even rule
        // would leave their overlap empty.
        path.setFillRule(Qt::WindingFill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(path);
        // The dark fold lines stop just short of the polygon's edges, so their 1.2 width stays
        // inside the fill.
        if (tab == 0) {
            // The folds stay visible on the filled map.
            painter.setPen(QPen(QColor(0, 0, 0, 110), 1.2));
            painter.drawLine(QPointF(9, 3.8), QPointF(9, 18.3));
            painter.drawLine(QPointF(15, 5.7), QPointF(15, 20.2));
        }
    } else {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        if (tab == 0) {
            painter.drawLine(QPointF(9, 3.5), QPointF(9, 18.5));
            painter.drawLine(QPointF(15, 5.5), QPointF(15, 20.5));
        }
    }
    // The handles are stroked with the outline pen in both forms.
    if (!strokes.isEmpty()) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(strokes);
    }
    painter.restore();
}

QIcon shellTabIcon(int tab, bool filled, const QColor& color) {
    // QIcon takes ownership of the engine.
    return QIcon(new ShellTabIconEngine(tab, filled, color));
}

// Both router_ and child_ are QPointers, so they read as null once their objects are gone. The
// create button's handler checks router_ before pushing.
MainShell::MainShell(ProviderContainer& container, platform::router::Navigator* child,
                     const platform::router::RouteState& state, QWidget* parent)
    : QWidget(parent), container_(&container), router_(state.router), child_(child) {
    setObjectName(QStringLiteral("mainShell"));
    // Transparent: the animated background shows through everything the tab leaves open.
    setAutoFillBackground(false);
    auto* column = bareColumn(this);
    background_ = new AnimatedRuBackground(child, true, true, kTabIntensity, this);
    // Stretch 1 gives the background all the height the fixed 70-point bar leaves.
    column->addWidget(background_, 1);

    navigationBar_ = new ShellNavigationBar(this);
    auto* row = bareRow(navigationBar_);
    for (int i = 0; i < kTabCount; ++i) {
        auto* button = new ShellTabButton(i, navigationBar_);
        // `i` is captured by value, so each button taps its own index.
        connect(button, &QAbstractButton::clicked, this, [this, i] { onTap(i); });
        row->addWidget(button);
        tabButtons_.append(button);
    }
    column->addWidget(navigationBar_);

    // A child of the shell outside the layout: placeCreateButton moves it by hand, and it floats
    // over the background.
    createButton_ = new CreatePostButton(this);
    createButton_->setToolTip(platform::i18n::tr(QStringLiteral("post.create")));
    // push lays the form over the current page. Tab taps use go instead.
    connect(createButton_, &QAbstractButton::clicked, this, [this] {
        if (router_) {
            router_->push(QStringLiteral("/feed/create"));
        }
    });

    // currentIndex_ starts at -1, so this first call always applies, even for the map (0).
    applyIndex(indexForLocation(state.path));
    // Right after the current work: reload the user, then record the activity. The task dies
    // with the shell, so a shell removed before it runs does neither.
    scope_.launch(openTask());
}

MainShell::~MainShell() = default;

// A prefix test: "/feed/create" gives 1 and "/settings" gives 0. "/mapping" also gives 0, but by
// prefix of "/map" and not by the fallback.
int MainShell::indexForLocation(const QString& path) {
    for (int i = 0; i < kTabCount; ++i) {
        if (path.startsWith(kTabLocations[i])) {
            return i;
        }
    }
    return 0;
}

// Index 0 and anything outside 1 to 4 give "/map".
QString MainShell::locationForIndex(int index) {
    return index >= 1 && index < kTabCount ? kTabLocations[index] : kTabLocations[0];
}

QString MainShell::labelKey(int index) {
    return index >= 0 && index < kTabCount ? kTabLabelKeys[index] : QString();
}

QAbstractButton* MainShell::tabButton(int index) const {
    return index >= 0 && index < tabButtons_.size() ? tabButtons_[index] : nullptr;
}

// The recording runs in scope_ and is not awaited. A tap on the selected tab still calls go.
void MainShell::onTap(int index) {
    scope_.launch(recordLastActivity());
    if (router_) {
        router_->go(locationForIndex(index));
    }
}

void MainShell::routeStateChanged(const platform::router::RouteState& state) {
    applyIndex(indexForLocation(state.path));
}

// The equality check skips repeated route notices for the same tab, so the background settings are
// not reapplied.
void MainShell::applyIndex(int index) {
    if (index == currentIndex_) {
        return;
    }
    currentIndex_ = index;
    for (int i = 0; i < tabButtons_.size(); ++i) {
        static_cast<ShellTabButton*>(tabButtons_[i])->setSelected(i == index);
    }
    // The map tab hides roads and cars and uses intensity 0.18; every other tab shows them at
    // 0.36.
    const bool map = index == 0;
    background_->setShowRoads(!map);
    background_->setShowCars(!map);
    background_->setIntensity(map ? kMapIntensity : kTabIntensity);
    createButton_->setVisible(map);
    if (map) {
        placeCreateButton();
        // Raised so that it stays above any sibling stacked after it.
        createButton_->raise();
    }
}

void MainShell::placeCreateButton() {
    // Top of the end edge, 16 points in from both.
    createButton_->move(width() - createButton_->width() - 12, 12);
}

void MainShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the button pinned to the right edge even while it is hidden, so it appears in place
    // when the map tab comes back.
    placeCreateButton();
}

Task<void> MainShell::openTask() {
    // A zero sleep yields to the event loop, so the constructor returns before any loading starts.
    co_await platform::async::sleepFor(std::chrono::milliseconds(0));
    try {
        co_await container_->read(currentUserProvider.notifier()).loadUser();
    } catch (...) {
        // loadUser turns its own failures into the error state; only a missing notifier is left.
        AppLogger::warning(QStringLiteral("Reloading the current user failed: ") + errorText(std::current_exception()));
    }
    // Runs after the reload, whether the reload succeeded or failed.
    co_await recordLastActivity();
}

Task<void> MainShell::recordLastActivity() {
    std::shared_ptr<UserRepository> repository;
    try {
        repository = container_->read(userRepositoryProvider);
    } catch (...) {
        // Without a backend there is nobody to record; the repository itself never fails.
        AppLogger::warning(QStringLiteral("Update last active error: ") + errorText(std::current_exception()));
        co_return;
    }
    // A null repository skips the recording silently.
    if (repository) {
        co_await repository->updateLastActive();
    }
}

}  // namespace korvanta
