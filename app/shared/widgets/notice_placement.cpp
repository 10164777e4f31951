/*
 * Places floating notices just above the highest visible bar marked as a floor (such as the
 * navigation bar), centred, at most the reading column wide. markNoticeFloor marks a bar and
 * attaches a watcher that lays out again every notice among its window's direct children whenever
 * the bar shows, hides, moves or resizes. placeNotice marks a notice, attaches a keeper that
 * follows its parent's resizes, and lays it out now and once more on the next event-loop turn. The
 * marks are dynamic properties; each watcher or keeper is a child of its widget and goes with it.
 */
#include "shared/widgets/notice_placement.h"

#include "shared/widgets/readable_width.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace korvanta::notice_placement {

namespace {

const char kFloorProperty[] = "noticeFloor";
const char kNoticeProperty[] = "placedNotice";

void layOut(QWidget* notice) {
    QWidget* window = notice->parentWidget();
    if (!window) {
        return;
    }
    // Across a small window; on a wide one a centred strip as wide as the reading column.
    const int width = std::max(120, std::min(window->width() - 2 * kSideMargin, ReadableWidth::kReadableWidth));
    notice->setFixedWidth(width);
    notice->adjustSize();
    // The top is clamped at 0 and x at kSideMargin, so a tall notice or a narrow window keeps the
    // notice inside the window.
    const int top = noticeFloor(window) - kGap - notice->height();
    notice->move(std::max(kSideMargin, (window->width() - width) / 2), std::max(0, top));
}

void layOutNotices(QWidget* window) {
    if (!window) {
        return;
    }
    // Only direct children of the bar's top-level window are found, so notices parented elsewhere
    // are not re-laid from here.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property(kNoticeProperty).toBool()) {
            layOut(child);
        }
    }
}

// Places the window's notices again when a floor bar shows, hides, moves or changes its size.
class FloorWatcher : public QObject {
public:
    explicit FloorWatcher(QWidget* bar) : QObject(bar) { bar->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (auto* bar = qobject_cast<QWidget*>(watched)) {
                layOutNotices(bar->window());
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Keeps one notice in place while its window changes its size.
class NoticeKeeper : public QObject {
public:
    // A child of the notice, so it is deleted with it. The destructor removes the filter only if
    // the window still exists.
    NoticeKeeper(QWidget* notice, QWidget* window) : QObject(notice), notice_(notice), window_(window) {
        window->installEventFilter(this);
    }
    ~NoticeKeeper() override {
        if (window_) {
            window_->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Resize && notice_) {
            layOut(notice_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> notice_;
    QPointer<QWidget> window_;
};

}  // namespace

void markNoticeFloor(QWidget* bar) {
    // A bar already marked gets no second watcher.
    if (!bar || bar->property(kFloorProperty).toBool()) {
        return;
    }
    bar->setProperty(kFloorProperty, true);
    new FloorWatcher(bar);
}

// The top of the highest visible marked descendant with a nonzero height, in window coordinates.
// With none, the window's height is used. An 800-high window with the 70-high bar at its bottom
// gives 730.
int noticeFloor(const QWidget* window) {
    if (!window) {
        return 0;
    }
    int floor = window->height();
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->property(kFloorProperty).toBool() && widget->isVisible() && widget->height() > 0) {
            floor = std::min(floor, widget->mapTo(window, QPoint(0, 0)).y());
        }
    }
    return floor;
}

void placeNotice(QWidget* notice) {
    QWidget* window = notice ? notice->parentWidget() : nullptr;
    if (!window) {
        return;
    }
    notice->setProperty(kNoticeProperty, true);
    new NoticeKeeper(notice, window);
    layOut(notice);
    // A page opened just before the notice may lay out its bars only on the next turn.
    QPointer<QWidget> guard(notice);
    // Queued through a QPointer guard, so a notice deleted before that turn is skipped.
    QMetaObject::invokeMethod(
        notice,
        [guard] {
            if (guard) layOut(guard);
        },
        Qt::QueuedConnection);
}

}  // namespace korvanta::notice_placement
