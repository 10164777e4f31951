// HorizontalMarquee: one line of text that scrolls left without end: three copies of the text
// and its separator, 32 apart, shifted by (width + 320) times its progress, which runs from 0 to
// 1 every 16 seconds. The text is drawn once per change into a picture that is then only moved,
// at pixel pace: a timer wakes when the shift reaches the next step of whole device pixels (one
// pixel, or a few on a wide strip, so at most kMaxStepsPerSecond steps a second), never in
// between. It holds still under reduced motion and while it or its window is hidden or
// minimised.
#pragma once

#include "core/theme/palette.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace korvanta {

class OnScreenWatch;

class HorizontalMarquee : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 16000;
    static constexpr int kRunOut = 320;
    static constexpr int kGap = 32;
    static constexpr int kMaxStepsPerSecond = 20;

    explicit HorizontalMarquee(QString text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString segment() const;
    // The progress (0..1) as of the last step, and the shift it gives at the current width.
    double progress() const { return progress_; }
    void setProgress(double value);
    double shift() const;
    bool isRunning() const { return running_; }
    // The device pixels the text moves at a time, and the wait between two steps (ms).
    int stepPixels() const;
    double stepIntervalMs() const;
    // How many times the text has been drawn into the picture (once per change of text, font or
    // pixel ratio), for tests.
    int textRenders() const { return textRenders_; }

    QSize sizeHint() const override { return {200, 24}; }
    // The colour under the text: the station list sheet's, opaque.
    static constexpr QRgb kBackground = palette::background;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Runs while on screen, unless motion is reduced.
    void updateRunning();
    // The shift in steps at the current progress; a step repaints, then waits for the next.
    int stepAt(double progress) const;
    void step();
    void scheduleStep();
    const QPixmap& segmentPicture();

    QString text_;
    // The progress the clock gives now: from where it last started (or stood), while running.
    double clockProgress() const;

    double progress_ = 0.0;
    double progressBase_ = 0.0;
    QElapsedTimer clock_;
    bool running_ = false;
    int paintedStep_ = -1;  // the step of the last paint
    QTimer stepTimer_;
    QPixmap picture_;
    bool pictureStale_ = true;
    int textRenders_ = 0;
    OnScreenWatch* onScreen_ = nullptr;
};

}  // namespace korvanta
