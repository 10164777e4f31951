/*
 * Event filters turn scroll-area input into refresh calls. The filter on the viewport handles the
 * wheel and the mouse, and a second filter on the area itself catches F5 when refreshKey is set.
 * Wheel turns add up in pulled_ only while the scroll bar is at its minimum. A drag is measured
 * from a press made at the top to its release. trigger clears the wheel count before calling the
 * callback.
 */
#include "shared/widgets/pull_to_refresh.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <utility>

namespace korvanta {

PullToRefresh::PullToRefresh(QScrollArea* area, std::function<void()> onRefresh, int threshold)
    : PullToRefresh(area, std::move(onRefresh), Thresholds{2 * threshold, threshold, false, false}) {}

PullToRefresh::PullToRefresh(QScrollArea* area, std::function<void()> onRefresh, Thresholds thresholds)
    : QObject(area), area_(area), onRefresh_(std::move(onRefresh)), thresholds_(thresholds) {
    area->viewport()->installEventFilter(this);
    if (thresholds_.refreshKey) {
        area->installEventFilter(this);
    }
}

void PullToRefresh::trigger() {
    pulled_ = 0;
    if (onRefresh_) {
        onRefresh_();
    }
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        // F5 is consumed so the area does not handle it as well; other keys pass through.
        if (watched == area_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
            trigger();
            return true;
        }
        return false;
    }
    if (type != QEvent::Wheel && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) {
        return false;
    }
    if (watched != area_->viewport()) {
        return false;
    }
    const bool atTop = area_->verticalScrollBar()->value() == area_->verticalScrollBar()->minimum();
    switch (type) {
    case QEvent::Wheel: {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // A turn away from the top, or any turn made while scrolled down, resets the count, so the
        // pull must be made in one go at the top.
        if (atTop && dy > 0) {
            pulled_ += dy;
            // Example: with a wheel threshold of 240 and notches of 120, the second notch
            // triggers, and the count then starts again from zero.
            if (pulled_ >= thresholds_.wheel) {
                trigger();
            }
            return thresholds_.takesWheel;
        }
        pulled_ = 0;
        break;
    }
    case QEvent::MouseButtonPress:
        if (atTop) {
            dragStart_ = static_cast<QMouseEvent*>(event)->position().y();
        } else {
            dragStart_.reset();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (dragStart_ && static_cast<QMouseEvent*>(event)->position().y() - *dragStart_ >= thresholds_.drag) {
            trigger();
        }
        dragStart_.reset();
        break;
    default:
        break;
    }
    return false;
}

PullToRefreshArea::PullToRefreshArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    new PullToRefresh(this, [this] { emit refreshRequested(); },
                      PullToRefresh::Thresholds{kPullThreshold, kDragThreshold, true, true});
}

}  // namespace korvanta
