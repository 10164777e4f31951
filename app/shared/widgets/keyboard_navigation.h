// KeyboardNavigation: the desktop keys of a window, for every page it shows. Installed once by
// the root view, it watches the top-level window for the keys no widget took:
// - Enter or Return presses the focused button, as Space does;
// - Escape closes the topmost sheet or dialog inside the window (in_window_overlay.h), or
//   else leaves the page on top: through the page's marked back arrow when it shows one,
//   otherwise by popping a pushed page.
// It also keeps a focus ring (FocusRing) on the focused control of the window, except while a
// mouse button is down (focus taken by a click shows no ring) and after a click until the next
// key press (a page opened by a click hands its first control the focus, and shows no ring).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvanta::platform::router {
class Navigator;
}

namespace korvanta {

class FocusRing;

class KeyboardNavigation : public QObject {
    Q_OBJECT
public:
    using NavigatorSource = std::function<platform::router::Navigator*()>;

    // `root` is the view whose window is watched (followed when it moves to another window);
    // `navigator` answers the navigator showing the pages, or nullptr.
    KeyboardNavigation(QWidget* root, NavigatorSource navigator);
    ~KeyboardNavigation() override;

    // Watches root's current top-level window (call again after root moved to another one).
    void attachToWindow();
    QWidget* watchedWindow() const { return window_; }

    // The actions of the two keys; each answers whether it did something.
    bool pressFocusedButton();
    bool escape();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> root_;
    NavigatorSource navigator_;
    QPointer<QWidget> window_;
    QPointer<FocusRing> focusRing_;
    bool pointerInUse_ = false;  // the last input was a click, not a key

    void focusChanged(QWidget* now);
};

// A ring drawn over the focused control, inside the control's own rectangle (it is a child of
// the control), so it moves, scrolls and clips with it and goes when the control goes.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* target);

    // Moves the ring onto `target` (or hides it for nullptr).
    void placeOn(QWidget* target);

    // Whether a focused widget gets a ring: controls do; text fields (their border shows
    // focus), scrolling views and whole panels do not.
    static bool wantsRing(const QWidget* focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvanta
