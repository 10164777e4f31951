/*
 * Turns mouse and key events into tapped() and longPressed(). When a long press is set, a left
 * press arms a single-shot timer, and its timeout fires longPressed() only while that press is
 * still held. The release emits tapped() only when it ends such a press inside the tile and no
 * long press fired.
 */
#include "shared/widgets/tap_tile.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace korvanta::kit {

TapTile::TapTile(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    longPress_.setSingleShot(true);
    // Interval 0 means no long press, since hasLongPress tests for a positive interval, until
    // setLongPress sets one.
    longPress_.setInterval(0);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (pressed_ && longPressEnabled()) {
            longPressFired_ = true;
            emit longPressed();
        }
    });
}

void TapTile::setLongPress(int ms) { longPress_.setInterval(ms); }

void TapTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        longPressFired_ = false;
        if (hasLongPress()) {
            longPress_.start();
        }
    }
    QWidget::mousePressEvent(event);
}

void TapTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = pressed_;
    pressed_ = false;
    longPress_.stop();
    // A press dragged out of the tile and released outside falls through to the base handler and
    // taps nothing.
    if (event->button() == Qt::LeftButton && wasPressed && !longPressFired_ && rect().contains(event->position().toPoint())) {
        // The release is the tap's own: the page around the tile (a pull to refresh) never sees it.
        event->accept();
        emit tapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TapTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit tapped();
        return;
    }
    if (event->key() == Qt::Key_Menu && hasLongPress() && longPressEnabled()) {
        emit longPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Without a long press the base class handles it. With one the event is always accepted, even when
// longPressEnabled() is false, so it is not passed on.
void TapTile::contextMenuEvent(QContextMenuEvent* event) {
    if (!hasLongPress()) {
        QWidget::contextMenuEvent(event);
        return;
    }
    if (longPressEnabled()) {
        pressed_ = false;
        longPress_.stop();
        emit longPressed();
    }
    event->accept();
}

}  // namespace korvanta::kit
