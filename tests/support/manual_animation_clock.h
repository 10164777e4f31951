// ManualAnimationClock: while one lives, every Qt animation (QVariantAnimation,
// QPropertyAnimation, groups) runs on the test's time instead of the wall clock: it moves only
// when the test calls advanceBy, so a test puts an animation at an exact point and checks it
// there, however loaded the machine is. Timers (QTimer) keep the wall clock.
//
// Qt's animation timer measures each step as the time since its last step. When the clock comes
// while animations run on the wall clock (one that stopped just before is still stopping: that
// takes turns of the event loop), the wall time since their last step would be handed to the
// first animation the test starts, up to 50 ms on a busy machine; so the clock takes one step
// as it comes, which hands that time to the animations already running instead. What remains
// from the wall clock is the time Qt takes between two lines when the first animation starts
// (the animation timer's reference), under a millisecond: checks of exact positions allow a few.
#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

namespace korvanta::test {

class ManualAnimationClock : public QAnimationDriver {
public:
    ManualAnimationClock() {
        install();
        // Running already (animations on the wall clock before): close the books of that time.
        if (isRunning()) advanceAnimation();
    }
    ~ManualAnimationClock() override { uninstall(); }
    ManualAnimationClock(const ManualAnimationClock&) = delete;
    ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;

    // Moves the animations' time on by ms and lets every running animation take the step.
    // Animations started since the last step join first (Qt registers them on the next turn of
    // the event loop).
    void advanceBy(int ms) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        elapsed_ += ms;
        if (isRunning()) advanceAnimation();
    }

    // True while some animation runs on this clock, once the event loop has taken in the
    // animations started or stopped since (Qt registers both on the next turn).
    bool animating() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return isRunning();
    }

    qint64 elapsed() const override { return elapsed_; }

protected:
    void start() override {
        elapsed_ = 0;  // the animation timer takes its reference afresh at every start
        QAnimationDriver::start();
    }

private:
    qint64 elapsed_ = 0;
};

}  // namespace korvanta::test
