// HorizontalMarquee: one line of text that scrolls left without end: three copies of the text
// and its separator, 32 apart, shifted by (width + 320) times the animation's value, which runs
// from 0 to 1 every 16 seconds. It holds still under reduced motion.
#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace korvanta {

class HorizontalMarquee : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 16000;
    static constexpr int kRunOut = 320;
    static constexpr int kGap = 32;

    explicit HorizontalMarquee(QString text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString segment() const;
    // The animation's value (0..1) and the shift it gives at the current width.
    double progress() const { return progress_; }
    void setProgress(double value);
    double shift() const;
    bool isRunning() const { return animation_.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override { return {200, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString text_;
    double progress_ = 0.0;
    QVariantAnimation animation_;
};

}  // namespace korvanta
