// The application-wide reduced-motion switch. Every view that animates on its own asks
// Motion::reduced() when it starts an animation and listens to reducedChanged(), so one
// switch (an accessibility setting, the KORVANTA_REDUCED_MOTION=1 environment variable, or a
// test) holds all of them still.
#pragma once

#include <QObject>

namespace korvanta {

class Motion : public QObject {
    Q_OBJECT
public:
    // Whether animations should hold still. Until setReduced() is called the answer comes from
    // the environment variable KORVANTA_REDUCED_MOTION ("1", "true" or "yes" ask for it).
    static bool reduced();
    // Overrides the environment for the rest of the run; emits reducedChanged() on a change.
    static void setReduced(bool reduced);
    // Forgets an override, so the environment decides again (tests restore with it).
    static void resetToEnvironment();

    // The object that emits reducedChanged(); lives for the whole run.
    static Motion* instance();

signals:
    void reducedChanged(bool reduced);

private:
    Motion() = default;
};

// Sets reduced motion for a scope and restores the previous state afterwards.
class ReducedMotionOverride {
public:
    explicit ReducedMotionOverride(bool reduced);
    ~ReducedMotionOverride();
    ReducedMotionOverride(const ReducedMotionOverride&) = delete;
    ReducedMotionOverride& operator=(const ReducedMotionOverride&) = delete;

private:
    bool hadOverride_;
    bool previous_;
};

}  // namespace korvanta
