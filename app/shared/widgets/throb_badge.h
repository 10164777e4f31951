// ThrobBadge: draws attention to a small child (a badge, a counter) with an endless loop that
// plays forward then backward: the child swells to 1.06 of its size, then a band of the
// primary colour sweeps across it. One forward pass takes 1.2 s, a full cycle 2.4 s. With
// reduced motion (core/theme/motion.h) the child is shown unchanged.
#pragma once

#include <QLinearGradient>
#include <QMargins>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace korvanta {

class OnScreenWatch;

class ThrobEffect;

class ThrobBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPassMs = 1200;
    static constexpr double kMaxScale = 1.06;

    explicit ThrobBadge(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~ThrobBadge() override;

    QWidget* child() const { return child_; }
    // Places child inside (taking ownership); a previous child is deleted.
    void setChild(QWidget* child);

    // The loop position v in [0, 1] of a forward pass (0..0.5 swelling, 0.5..1 the sweep).
    static double scaleAt(double v);
    static double shimmerAt(double v);
    // The sweep's band of the primary colour at shimmer s, over a span [left, left + width].
    static QLinearGradient sweepBand(double left, double width, double s);

    // How far the swelling draws beyond a badge of this size on each side. The badge is clipped
    // by the widget that holds it like any child: an owner that places it against one of its own
    // edges keeps this much room around it, or the swollen edge is cut off.
    static QMargins swellRoom(QSize size);

    double currentScale() const;
    double shimmerProgress() const;
    // Whether the loop is running (shown, and motion not reduced).
    bool isThrobbing() const { return animation_.state() == QAbstractAnimation::Running; }

    // For a child whose pixels must not be resampled (a barcode a scanner reads): the badge
    // draws nothing itself and hands the loop's state to the child through pulsed(), and the
    // child shows the swelling and the sweep around its content.
    void setChildPaintsPulse(bool childPaints);
    bool childPaintsPulse() const { return childPaintsPulse_; }

signals:
    // Every step of the loop, and (1, 0) when it is held still.
    void pulsed(double scale, double shimmer);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateRunning();
    void apply(double v);

    QPointer<QWidget> child_;
    double value_ = 0;
    QVariantAnimation animation_;
    OnScreenWatch* onScreen_ = nullptr;
    ThrobEffect* effect_ = nullptr;  // owned by this widget while installed
    bool childPaintsPulse_ = false;
};

}  // namespace korvanta
