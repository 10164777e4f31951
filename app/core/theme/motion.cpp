/*
 * Holds one process-wide reduced-motion flag. An optional override in a function-local static wins
 * when set; otherwise the environment variable is read on each query. setReduced and
 * resetToEnvironment emit reducedChanged on the singleton only when the effective value changes,
 * and ReducedMotionOverride saves and restores the override around a scope.
 */
#include "core/theme/motion.h"

#include <QByteArray>

#include <optional>

namespace korvanta {

namespace {

std::optional<bool>& overrideValue() {
    static std::optional<bool> value;
    return value;
}

bool fromEnvironment() {
    const QByteArray raw = qgetenv("KORVANTA_REDUCED_MOTION").trimmed().toLower();
    return raw == "1" || raw == "true" || raw == "yes";
}

}  // namespace

Motion* Motion::instance() {
    static Motion motion;
    return &motion;
}

bool Motion::reduced() {
    const auto& value = overrideValue();
    return value ? *value : fromEnvironment();
}

void Motion::setReduced(bool reduced) {
    // The value is taken before storing, so the signal fires only on a real change.
    const bool before = Motion::reduced();
    overrideValue() = reduced;
    if (before != reduced) emit instance()->reducedChanged(reduced);
}

void Motion::resetToEnvironment() {
    const bool before = reduced();
    overrideValue().reset();
    const bool after = reduced();
    if (before != after) emit instance()->reducedChanged(after);
}

// Records, before setting, whether an override already existed, so the destructor can restore it
// rather than fall back to the environment.
ReducedMotionOverride::ReducedMotionOverride(bool reduced)
    : hadOverride_(overrideValue().has_value()), previous_(Motion::reduced()) {
    Motion::setReduced(reduced);
}

ReducedMotionOverride::~ReducedMotionOverride() {
    if (hadOverride_) {
        Motion::setReduced(previous_);
    } else {
        Motion::resetToEnvironment();
    }
}

}  // namespace korvanta
