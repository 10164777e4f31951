// OnScreenWatch: whether a widget can be seen at all (shown, its window neither minimised nor
// withdrawn from the screen), with a call whenever that may have changed. Animations run only
// while it holds: nobody watches a minimised or hidden window, so it gets no frames.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace korvanta {

class OnScreenWatch : public QObject {
    Q_OBJECT
public:
    // `changed` is called (on the widget's thread) when the window is minimised, restored,
    // exposed or withdrawn; the owner then asks onScreen() again.
    OnScreenWatch(QWidget* widget, std::function<void()> changed);

    // The widget is visible, its window is not minimised, and the window system shows it.
    // Follows the widget into whichever window holds it now.
    bool onScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget* widget_;
    std::function<void()> changed_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    bool exposedOnce_ = false;
};

}  // namespace korvanta
