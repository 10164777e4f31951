#include "shared/widgets/on_screen_watch.h"

#include <QEvent>

namespace korvanta {

OnScreenWatch::OnScreenWatch(QWidget* widget, std::function<void()> changed)
    : QObject(widget), widget_(widget), changed_(std::move(changed)) {}

void OnScreenWatch::follow() {
    QWidget* window = widget_->window();
    if (window != window_) {
        if (window_) window_->removeEventFilter(this);
        window_ = window;
        window_->installEventFilter(this);
    }
    QWindow* handle = window->windowHandle();
    if (handle != handle_) {
        if (handle_) handle_->removeEventFilter(this);
        handle_ = handle;
        exposedOnce_ = handle_ && handle_->isExposed();
        if (handle_) handle_->installEventFilter(this);
    }
}

bool OnScreenWatch::onScreen() {
    follow();
    if (!widget_->isVisible() || window_->isMinimized()) {
        return false;
    }
    // A window the window system has not shown yet counts as shown: it is about to be. One it
    // showed and then withdrew (minimised by the window manager, on another desktop) does not.
    return !handle_ || !exposedOnce_ || handle_->isExposed();
}

bool OnScreenWatch::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose && watched == handle_) {
        exposedOnce_ = exposedOnce_ || handle_->isExposed();
    } else if ((type == QEvent::Show || type == QEvent::Hide) && watched == window_) {
        // Shown afresh (or put away): the window system has yet to show it again.
        exposedOnce_ = false;
    } else if (type != QEvent::WindowStateChange) {
        return false;
    }
    // After the window has handled it: the state asked about is the new one.
    QMetaObject::invokeMethod(this, [this] { changed_(); }, Qt::QueuedConnection);
    return false;
}

}  // namespace korvanta
