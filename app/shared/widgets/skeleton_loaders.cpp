/*
 * Builds loading placeholders from ShimmerBox, a fixed-size rounded box painted with a horizontal
 * gradient whose bright stop follows an endless 0 to 1 animation value. Each box decides for
 * itself whether to run, pause or stop that loop in updateRunning. That decision is made again on
 * show, on hide, on reduced-motion changes and on on-screen changes from OnScreenWatch.
 * FeedPostSkeleton and ChatRoomSkeleton arrange boxes with the margin-free row, stack and column
 * helpers. stackSkeletonRows puts a list of such rows top-aligned into a host.
 */
#include "shared/widgets/skeleton_loaders.h"

#include "shared/widgets/on_screen_watch.h"

#include "core/theme/app_theme.h"
#include "core/theme/motion.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace korvanta {

namespace {

// The 1-point divider under a post, in the theme's divider colour.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AppTheme::darkTheme().dividerColor);
    }
};

// A horizontal layout with no parent, margins or default spacing; the caller nests it with
// addLayout, which takes it over.
QHBoxLayout* row(int spacing = 0) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A column without margins, for nesting into a row.
QVBoxLayout* stack(int spacing = 0) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Passing owner makes this owner's top-level layout, so each skeleton calls it once and first;
// spacing stays 0 because the skeletons place explicit addSpacing gaps between items.
QVBoxLayout* column(QWidget* owner, QMargins margins) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    return layout;
}

// Created without a parent; the layout it is added to reparents it to the layout's widget.
ShimmerBox* box(int w, int h, double r) { return new ShimmerBox(w, h, r); }

}  // namespace

// Height is clamped to 0 or more. kFullWidth leaves the width free to expand at a fixed height,
// and any other negative width becomes 0. The loop runs 0 to 1 over kPeriodMs, repeating forever,
// but nothing starts it here: updateRunning does, once the box is shown and on screen.
ShimmerBox::ShimmerBox(int width, int height, double radius, QWidget* parent)
    : QWidget(parent), boxWidth_(width), boxHeight_(qMax(0, height)), radius_(radius) {
    if (boxWidth_ == kFullWidth) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(boxHeight_);
    } else {
        setFixedSize(qMax(0, boxWidth_), boxHeight_);
    }
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(kPeriodMs);
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        sweep_ = value.toDouble();
        update();
    });
    // Reduced-motion toggles and on-screen changes both go through the same updateRunning decision
    // as show and hide.
    connect(Motion::instance(), &Motion::reducedChanged, this, [this] { updateRunning(); });
    onScreen_ = new OnScreenWatch(this, [this] { updateRunning(); });
}

ShimmerBox::~ShimmerBox() { animation_.stop(); }

// Worked: v = 0.1 gives 0, 0.1, 0.4, and v = 0.9 gives 0.6, 0.9, 1. Clamping keeps every stop
// inside the gradient's 0..1 range, so near either end the soft edge is cut off instead of
// wrapping round.
std::array<double, 3> ShimmerBox::shimmerStops(double v) {
    return {std::clamp(v - 0.3, 0.0, 1.0), std::clamp(v, 0.0, 1.0), std::clamp(v + 0.3, 0.0, 1.0)};
}

QColor ShimmerBox::baseColor() { return QColor::fromRgba(0x1AFFFFFF); }
QColor ShimmerBox::highlightColor() { return QColor::fromRgba(0x3DFFFFFF); }

// A full-width box hints width 0, so it never forces its parent wider; minimumSizeHint returns the
// same.
QSize ShimmerBox::sizeHint() const { return {boxWidth_ == kFullWidth ? 0 : boxWidth_, boxHeight_}; }

void ShimmerBox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateRunning();
}

void ShimmerBox::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateRunning();
}

// Three outcomes. When it may run, it resumes a paused loop or starts a stopped one and leaves a
// running one alone. Under reduced motion it stops, resets the sweep to 0 and repaints flat.
// Otherwise it is hidden or off screen with motion allowed, and it pauses so the sweep continues
// from the same spot later.
void ShimmerBox::updateRunning() {
    const bool run = !Motion::reduced() && onScreen_->onScreen();
    if (run) {
        if (animation_.state() == QAbstractAnimation::Paused) {
            animation_.resume();
        } else if (animation_.state() == QAbstractAnimation::Stopped) {
            animation_.start();
        }
    } else if (Motion::reduced()) {
        animation_.stop();
        sweep_ = 0;
        update();
    } else if (animation_.state() == QAbstractAnimation::Running) {
        animation_.pause();
    }
}

void ShimmerBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    // Only this combination paints flat; a paused box with motion allowed keeps painting its
    // frozen gradient at the last sweep.
    if (!isShimmering() && Motion::reduced()) {
        painter.fillPath(shape, baseColor());
        return;
    }
    const auto stops = shimmerStops(sweep_);
    // The gradient spans this box's own width, so boxes of different widths sweep at different
    // pixel speeds over the same period.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(stops[0], baseColor());
    gradient.setColorAt(stops[1], highlightColor());
    gradient.setColorAt(stops[2], baseColor());
    painter.fillPath(shape, gradient);
}

// Author row: a circle (radius half of its 36 size), two name lines stacked 6 apart, and a stretch
// that pushes the small trailing box to the right edge.
FeedPostSkeleton::FeedPostSkeleton(QWidget* parent) : QWidget(parent) {
    auto* layout = column(this, {16, 8, 16, 8});

    auto* author = row();
    author->addWidget(box(36, 36, 18), 0, Qt::AlignVCenter);
    author->addSpacing(10);
    auto* names = stack(6);
    names->addWidget(box(120, 12, 8), 0, Qt::AlignLeft);
    names->addWidget(box(80, 10, 8), 0, Qt::AlignLeft);
    author->addLayout(names);
    author->addStretch(1);
    author->addWidget(box(40, 10, 8), 0, Qt::AlignVCenter);
    layout->addLayout(author);

    layout->addSpacing(12);
    // A full-width line, then a 200-wide line aligned left so the layout does not stretch it.
    layout->addWidget(box(ShimmerBox::kFullWidth, 14, 8));
    layout->addSpacing(6);
    layout->addWidget(box(200, 14, 8), 0, Qt::AlignLeft);
    layout->addSpacing(12);
    layout->addWidget(box(ShimmerBox::kFullWidth, 48, 12));
    layout->addSpacing(10);

    auto* actions = row();
    actions->addWidget(box(60, 24, 12));
    actions->addSpacing(12);
    actions->addWidget(box(60, 24, 12));
    actions->addStretch(1);
    actions->addWidget(box(24, 24, 12));
    layout->addLayout(actions);

    layout->addSpacing(8);
    layout->addWidget(new Divider);
}

// The text column gets stretch 1 in the line, so the top row's stretch can push its short trailing
// box to the right edge.
ChatRoomSkeleton::ChatRoomSkeleton(QWidget* parent) : QWidget(parent) {
    auto* outer = column(this, {16, 10, 16, 10});
    auto* line = row();
    line->addWidget(box(48, 48, 14), 0, Qt::AlignVCenter);
    line->addSpacing(12);
    auto* text = stack();
    auto* top = row();
    top->addWidget(box(140, 14, 8));
    top->addStretch(1);
    top->addWidget(box(36, 10, 8));
    text->addLayout(top);
    text->addSpacing(6);
    text->addWidget(box(200, 12, 8), 0, Qt::AlignLeft);
    line->addLayout(text, 1);
    outer->addLayout(line);
}

// The layout parents every row to host. The trailing stretch takes all spare height, so the rows
// keep their natural heights at the top.
void stackSkeletonRows(QWidget* host, const QList<QWidget*>& rows) {
    auto* layout = column(host, {0, 0, 0, 0});
    for (QWidget* row : rows) layout->addWidget(row);
    layout->addStretch(1);
}

}  // namespace korvanta
