#include "platform/async/resumer.h"

namespace korvanta::platform::async::detail {

bool Resumer::finish() noexcept {
    if (finished_) {
        return false;
    }
    finished_ = true;
    // Later emissions, timeouts and "destroyed" notices must not reach us again.
    disconnectAll();
    if (waiting_) {
        // Queued with the receiver as context: if the awaiter dies first, the call is dropped.
        QMetaObject::invokeMethod(
            &receiver_, [waiting = waiting_] { waiting.resume(); }, Qt::QueuedConnection);
    }
    return true;
}

void Resumer::disconnectAll() noexcept {
    for (const auto& connection : std::as_const(connections_)) {
        QObject::disconnect(connection);
    }
    connections_.clear();
}

} // namespace korvanta::platform::async::detail
