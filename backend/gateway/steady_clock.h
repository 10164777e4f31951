// The clock the gateway's rates and turns are kept by: milliseconds, never going back. Those that
// take a clock use this one unless a test hands them its own.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace korvanta::gateway {

using MsClock = std::function<qint64()>;

// Milliseconds since it was made, from the system's monotonic clock.
inline MsClock steadyClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

}  // namespace korvanta::gateway
