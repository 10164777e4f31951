// HorizontalMarquee: one line of text that scrolls left without end: three copies of the text
// and its separator, 32 apart, shifted by (width + 320) times the animation's value, which runs
// from 0 to 1 every 16 seconds. The text is drawn once per change into a picture that is then
// only moved, and only when the shift reaches a new device pixel. It holds still under reduced
// motion and while its window is hidden or minimised.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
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
    // How many times the text has been drawn into the picture (once per change of text, font or
    // pixel ratio), for tests.
    int textRenders() const { return textRenders_; }

    QSize sizeHint() const override { return {200, 24}; }
    // The colour under the text: the station list sheet's, opaque.
    static constexpr QRgb kBackground = 0xFF121212;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs while shown in a window that is shown and not minimised, unless motion is reduced.
    void updateRunning();
    const QPixmap& segmentPicture();

    QString text_;
    double progress_ = 0.0;
    int paintedShift_ = -1;  // the shift of the last paint, in device pixels
    QPixmap picture_;
    bool pictureStale_ = true;
    int textRenders_ = 0;
    QPointer<QWidget> watchedWindow_;
    QVariantAnimation animation_;
};

}  // namespace korvanta
