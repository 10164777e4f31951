/*
 * Tracks overlays by attaching a named OverlayMark child to each one; the mark holds the dismiss
 * callback and a sequence number. The queries collect the marks under a window with findChildren,
 * keep those whose overlay is visible and not yet dismissed, and sort them by sequence so the
 * topmost comes last. Back arrows are tagged with a dynamic property and found by a child search
 * of the page.
 */
#include "shared/widgets/in_window_overlay.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace korvanta::in_window_overlay {

namespace {

constexpr char kBackButtonProperty[] = "korvantaBackButton";

// The mark: a child object of the overlay, so it is found with findChildren and dies with it.
class OverlayMark : public QObject {
public:
    OverlayMark(QWidget* overlay, std::function<void()> dismiss, quint64 order)
        : QObject(overlay), overlay_(overlay), dismiss_(std::move(dismiss)), order_(order) {
        setObjectName(QStringLiteral("korvantaOverlayMark"));
    }

    QWidget* overlay() const { return overlay_; }
    quint64 order() const { return order_; }
    void dismiss() {
        if (!dismiss_) return;
        // Once only: the overlay may still be on screen while it closes.
        std::function<void()> dismiss = std::move(dismiss_);
        dismiss_ = nullptr;
        dismiss();
    }
    bool dismissed() const { return !dismiss_; }

private:
    QPointer<QWidget> overlay_;
    std::function<void()> dismiss_;
    quint64 order_;
};

// Shared by all windows and never reset; the pre-increment in registerOverlay makes the first
// order 1.
quint64 nextOrder = 0;

QList<OverlayMark*> shownMarks(const QWidget* window) {
    QList<OverlayMark*> marks;
    if (!window) return marks;
    for (OverlayMark* mark : window->findChildren<OverlayMark*>(QStringLiteral("korvantaOverlayMark"))) {
        QWidget* overlay = mark->overlay();
        // A mark whose overlay is hidden is only skipped, not removed, so it counts again once the
        // overlay is shown, unless dismiss has already run.
        if (overlay && overlay->isVisible() && !mark->dismissed()) marks.append(mark);
    }
    std::sort(marks.begin(), marks.end(),
              [](const OverlayMark* a, const OverlayMark* b) { return a->order() < b->order(); });
    return marks;
}

}  // namespace

void registerOverlay(QWidget* overlay, std::function<void()> dismiss) {
    if (!overlay || !dismiss) return;
    // The overlay owns the mark as its QObject parent, so no pointer to it is kept here.
    new OverlayMark(overlay, std::move(dismiss), ++nextOrder);
}

QList<QWidget*> openOverlays(const QWidget* window) {
    QList<QWidget*> overlays;
    for (OverlayMark* mark : shownMarks(window)) overlays.append(mark->overlay());
    return overlays;
}

bool dismissTopmost(const QWidget* window) {
    const QList<OverlayMark*> marks = shownMarks(window);
    if (marks.isEmpty()) return false;
    marks.last()->dismiss();
    return true;
}

void markBackButton(QAbstractButton* button) {
    if (button) button->setProperty(kBackButtonProperty, true);
}

bool isBackButton(const QAbstractButton* button) {
    return button && button->property(kBackButtonProperty).toBool();
}

QAbstractButton* visibleBackButton(const QWidget* page) {
    if (!page) return nullptr;
    // If a page holds more than one marked button that is shown and enabled, the first one in
    // findChildren's order wins.
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        if (isBackButton(button) && button->isVisible() && button->isEnabled()) return button;
    }
    return nullptr;
}

}  // namespace korvanta::in_window_overlay
