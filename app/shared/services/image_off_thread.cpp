/*
 * Runs the work on the global thread pool through a shared promise, then awaits the watcher's
 * finished signal so the coroutine resumes on the calling thread with the image.
 */
#include "shared/services/image_off_thread.h"

#include "platform/async/signal_awaiter.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace korvanta {

Task<QImage> imageOffThread(std::function<QImage()> work) {
    auto promise = std::make_shared<QPromise<QImage>>();
    QFutureWatcher<QImage> watcher;
    watcher.setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    if (!watcher.isFinished()) {
        co_await platform::async::qSignal(&watcher, &QFutureWatcher<QImage>::finished);
    }
    const QFuture<QImage> future = watcher.future();
    // A future holding no result gives a null QImage instead of calling result() on nothing.
    co_return future.resultCount() > 0 ? future.result() : QImage();
}

}  // namespace korvanta
