/*
 * Gives a window its desktop keys and a visible focus marker. KeyboardNavigation filters the key
 * presses that reach the top-level window of its root view. An unmodified, non-repeated Enter or
 * Return clicks the focused button. Escape closes the topmost in-window overlay or leaves the
 * current page. An application-wide watcher records whether the last input was a pointer press or
 * a key, and the application's focus-changed signal then moves a FocusRing, created on first need,
 * onto the newly focused control or hides it.
 */
#include "shared/widgets/keyboard_navigation.h"

#include "core/theme/app_theme.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/widgets/in_window_overlay.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace korvanta {

namespace {

// Masks out the keypad flag so Enter on the numeric pad counts as plain; any other held modifier,
// such as Shift with Escape, makes the key not plain and leaves it to other handlers.
bool isPlainKey(const QKeyEvent* event) {
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The innermost navigator's top page: the page inside a shell when the shell shows one.
QWidget* innermostPage(platform::router::Navigator* navigator, QWidget*& outer) {
    outer = nullptr;
    QWidget* page = nullptr;
    // Walks down the chain of child navigators while outer trails one level behind page. With a
    // shell navigator showing S whose child shows P, the result is P and outer is S; with a single
    // level, outer stays null. A navigator without a current page ends the walk at its parent's
    // page.
    while (navigator) {
        QWidget* current = navigator->currentPage();
        if (!current) break;
        if (page) outer = page;
        page = current;
        navigator = navigator->childNavigator();
    }
    return page;
}

// Notes, for the whole application, whether the last input was a click (or touch) or a key.
class InputKindWatcher : public QObject {
public:
    InputKindWatcher(bool* pointerInUse, QObject* parent) : QObject(parent), pointerInUse_(pointerInUse) {}
    // The filter was installed on qApp rather than on the parent, so it has to be removed from
    // there explicitly.
    ~InputKindWatcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
            *pointerInUse_ = true;
        } else if (event->type() == QEvent::KeyPress) {
            *pointerInUse_ = false;
        }
        // Never consumes the event; it only records the kind of input.
        return QObject::eventFilter(watched, event);
    }

private:
    // Points at KeyboardNavigation::pointerInUse_; the watcher is a child of that object, so it is
    // destroyed along with the flag.
    bool* pointerInUse_;
};

}  // namespace

// ---- KeyboardNavigation -----------------------------------------------------------------------

KeyboardNavigation::KeyboardNavigation(QWidget* root, NavigatorSource navigator)
    : QObject(root), root_(root), navigator_(std::move(navigator)) {
    setObjectName(QStringLiteral("keyboardNavigation"));
    // Focus changes anywhere in the application arrive here; focusChanged drops widgets that
    // belong to other windows.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusChanged(now); });
    // Whether the user works with the mouse or the keys decides whether focus shows a ring.
    qApp->installEventFilter(new InputKindWatcher(&pointerInUse_, this));
    // Parented to root, this object is deleted with it; this call hooks the window that root sits
    // in at construction.
    attachToWindow();
}

KeyboardNavigation::~KeyboardNavigation() {
    if (window_) window_->removeEventFilter(this);
    // The ring is a child of the focused control, not of this object, so it is deleted here
    // explicitly; the QPointer is already null if its control took it down.
    if (focusRing_) delete focusRing_.data();
}

void KeyboardNavigation::attachToWindow() {
    QWidget* window = root_ ? root_->window() : nullptr;
    // A repeated call with the window unchanged does nothing, so the filter is never installed
    // twice.
    if (window == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

bool KeyboardNavigation::pressFocusedButton() {
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // Only an enabled, visible button in the watched window is clicked; otherwise the answer is
    // false and the key stays unhandled.
    if (!button || !window_ || button->window() != window_ || !button->isEnabled() || !button->isVisible()) {
        return false;
    }
    button->click();
    return true;
}

bool KeyboardNavigation::escape() {
    if (!window_) return false;
    // An open sheet or dialog comes first, so Escape closes it before the page under it moves.
    if (in_window_overlay::dismissTopmost(window_)) return true;
    platform::router::Navigator* navigator = navigator_ ? navigator_() : nullptr;
    if (!navigator) return false;
    QWidget* outer = nullptr;
    QWidget* page = innermostPage(navigator, outer);
    // The page's own arrow knows where it leads (some go to a fixed page when nothing is below).
    for (QWidget* candidate : {page, outer}) {
        if (QAbstractButton* back = in_window_overlay::visibleBackButton(candidate)) {
            back->click();
            return true;
        }
    }
    platform::router::Router* router = navigator->router();
    // Without a back arrow, a page is popped only when the router has one below it; at the root,
    // Escape answers false.
    if (router && router->canPop()) {
        router->pop();
        return true;
    }
    return false;
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event) {
    // Only what reaches the window itself: no widget inside took the key.
    if (watched == window_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isPlainKey(key)) {
            switch (key->key()) {
            case Qt::Key_Enter:
            case Qt::Key_Return:
                // Auto-repeat is skipped, so holding a key acts once instead of clicking again or
                // leaving page after page.
                if (key->isAutoRepeat()) break;
                // True is returned only when an action happened, so an unused Enter or Escape goes
                // on to default handling.
                if (pressFocusedButton()) return true;
                break;
            case Qt::Key_Escape:
                if (key->isAutoRepeat()) break;
                if (escape()) return true;
                break;
            default:
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardNavigation::focusChanged(QWidget* now) {
    // No ring for a widget outside the watched window or one that wantsRing rejects, and none
    // while the last input was a pointer or a button is still held.
    QWidget* target = now && window_ && now->window() == window_ && FocusRing::wantsRing(now) &&
                              !pointerInUse_ && QGuiApplication::mouseButtons() == Qt::NoButton
                          ? now
                          : nullptr;
    if (!target) {
        if (focusRing_) focusRing_->placeOn(nullptr);
        return;
    }
    // Created on first need with the target as parent, then reused by moving it.
    if (!focusRing_) focusRing_ = new FocusRing(target);
    focusRing_->placeOn(target);
}

// ---- FocusRing --------------------------------------------------------------------------------

FocusRing::FocusRing(QWidget* target) : QWidget(target) {
    setObjectName(QStringLiteral("focusRing"));
    // Clicks pass through to the control beneath, and the ring cannot take the focus from the
    // control it marks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Stays hidden until placeOn gives it a target.
    hide();
}

bool FocusRing::wantsRing(const QWidget* focused) {
    // Text fields, scroll areas and spin boxes are excluded by type, the two text editors by class
    // name.
    if (!focused || qobject_cast<const QLineEdit*>(focused) || qobject_cast<const QAbstractScrollArea*>(focused) ||
        qobject_cast<const QAbstractSpinBox*>(focused) || focused->inherits("QTextEdit") ||
        focused->inherits("QPlainTextEdit")) {
        return false;
    }
    // A whole panel or sheet holding focus for its keys is no control.
    const QWidget* window = focused->window();
    // Both sides must exceed half the window's: in an 800 x 600 window a 500 x 400 panel gets no
    // ring, while a 500 x 40 bar does.
    return !(window && focused->width() * 2 > window->width() && focused->height() * 2 > window->height());
}

void FocusRing::placeOn(QWidget* target) {
    // The filter on the previous control is dropped first, so the ring stops following that
    // control's resizes.
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    if (!target) {
        hide();
        return;
    }
    // setParent hides a widget, so show() below runs every time; raise() puts the ring above the
    // control's other children.
    if (parentWidget() != target) setParent(target);
    target->installEventFilter(this);
    setGeometry(target->rect());
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            // Keeps the ring matched to the control's full rectangle as it resizes.
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded) {
            // A child added later would cover the ring.
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    const FocusRingTheme ring = AppTheme::darkTheme().focusRing;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the pen width keeps the whole stroke inside the widget, where clipping
    // would otherwise cut it: with width 2 on a 24 x 24 check box the box runs from 1 to 23, 22
    // wide, so the radius is at most 5.5.
    const QRectF box = QRectF(rect()).adjusted(ring.width / 2.0, ring.width / 2.0, -ring.width / 2.0,
                                               -ring.width / 2.0);
    // Small controls (a check box) keep their square look: a quarter of the height at most.
    const double radius = std::min<double>(ring.radius, std::min(box.width(), box.height()) / 4.0);
    // A light ring with a dark line inside it shows on the orange buttons and the dark pages alike.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring.color, ring.width));
    painter.drawRoundedRect(box, radius, radius);
    // The inner line sits just inside the outer stroke; its radius shrinks by the same inset and
    // stops at zero.
    const double inset = ring.width / 2.0 + 0.5;
    painter.setPen(QPen(ring.innerColor, 1.0));
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                            std::max(0.0, radius - inset));
}

}  // namespace korvanta
