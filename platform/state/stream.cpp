/*
 * Queues stream deliveries by posting each call to the application object, or runs it inline when
 * none exists.
 */
#include "platform/state/stream.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace korvanta::platform::state::detail {

void postToEventLoop(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace korvanta::platform::state::detail
