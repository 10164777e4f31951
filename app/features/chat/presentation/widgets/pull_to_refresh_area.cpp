/*
 * A frameless, transparent scroll area that emits refreshRequested when the user pulls past the
 * top. A wheel turned upward while already at the top builds up pulled_. A press at the top that
 * ends with a long enough downward drag uses dragStartY_. F5 always counts as a pull. Both
 * counters are reset after each pull or interruption, so one gesture gives one signal.
 */
#include "features/chat/presentation/widgets/pull_to_refresh_area.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace korvanta {

PullToRefreshArea::PullToRefreshArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
}

// Positive angleDelta().y() means the wheel turned away from the user, which is scrolling up. At a
// typical 120 per notch, two notches at the top reach kPullThreshold (240), emit, and start over
// from zero. These events are accepted and not scrolled. Any other wheel event clears the build-up
// before normal scrolling.
void PullToRefreshArea::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy > 0 && verticalScrollBar()->value() == verticalScrollBar()->minimum()) {
        pulled_ += dy;
        if (pulled_ >= kPullThreshold) {
            pulled_ = 0;
            emit refreshRequested();
        }
        event->accept();
        return;
    }
    pulled_ = 0;
    QScrollArea::wheelEvent(event);
}

// F5 refreshes regardless of the scroll position, and the key is not passed on.
void PullToRefreshArea::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        emit refreshRequested();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

// Every event is still forwarded to QScrollArea::viewportEvent, so clicks and scrolling behave as
// before. A press records its y (in viewport pixels) only when the bar is at its minimum, and -1
// otherwise. The release emits when the pointer ended at least kDragThreshold (80) px lower.
// dragStartY_ is cleared after every release.
bool PullToRefreshArea::viewportEvent(QEvent* event) {
    // A drag that starts on the content's free space and goes down from the top.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        dragStartY_ = verticalScrollBar()->value() == verticalScrollBar()->minimum()
                          ? static_cast<int>(mouse->position().y())
                          : -1;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragStartY_ >= 0 && mouse->position().y() - dragStartY_ >= kDragThreshold) {
            emit refreshRequested();
        }
        dragStartY_ = -1;
    }
    return QScrollArea::viewportEvent(event);
}

}  // namespace korvanta
