// FadeSlideIn: shows its child with an entrance, once: after the delay the child fades in from
// transparent while it slides up into place from a little below. With reduced motion
// (core/theme/motion.h) the child is shown at once, unmoved. Lists stagger their items by
// giving each a delay of its index times a few tens of milliseconds.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace korvanta {

class FadeSlideEffect;

class FadeSlideIn : public QWidget {
    Q_OBJECT
public:
    // offset is in hundredths of the child's height (16 slides from 0.16 of it below).
    explicit FadeSlideIn(QWidget* child = nullptr, int delayMs = 0, double offset = 16, int durationMs = 300,
                         QWidget* parent = nullptr);
    ~FadeSlideIn() override;

    QWidget* child() const { return child_; }
    // Places child inside (taking ownership); a previous child is deleted.
    void setChild(QWidget* child);

    int delayMs() const { return delayMs_; }
    int durationMs() const { return durationMs_; }
    // The slide distance as a fraction of the height.
    double offsetFraction() const { return offset_ / 100.0; }

    // Where the entrance stands: 0 hidden below, 1 in place (eased).
    double progress() const { return progress_; }
    double currentOpacity() const { return progress_; }
    // How far below its place the child is drawn now, in pixels.
    double currentOffset() const;
    // True once the child shows in place with no effect left on it.
    bool isSettled() const { return settled_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void begin();
    void setProgress(double value);
    void settle();

    QPointer<QWidget> child_;
    int delayMs_;
    double offset_;
    int durationMs_;
    double progress_ = 0;
    bool started_ = false;
    bool settled_ = false;
    QTimer delay_;
    QVariantAnimation animation_;
    FadeSlideEffect* effect_ = nullptr;  // owned by this widget while installed
};

}  // namespace korvanta
