// Shared, asynchronous opening of boxes on the thread pool.
#include "platform/boxes/box_store.h"

#include "platform/async/signal_awaiter.h"
#include "platform/core/exception.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace korvanta::platform::boxes {
namespace {

// What the worker hands back; exceptions travel as values because QtConcurrent passes on
// only its own exception type.
struct OpenResult {
    std::shared_ptr<Box> box;
    std::exception_ptr error;
};

QString normalizedOrEmpty(const QString& name) noexcept {
    try {
        return Box::normalizedName(name);
    } catch (...) {
        return {};
    }
}

} // namespace

struct BoxStore::Opening {
    QFutureWatcher<OpenResult> watcher;
    bool finished = false;
    std::shared_ptr<Box> box;
    std::exception_ptr error;
};

BoxStore::BoxStore(QString directory, QObject* parent) : QObject(parent), directory_(std::move(directory)) {}

BoxStore::~BoxStore() {
    for (const auto& opening : std::as_const(openings_)) {
        // The worker's box (if any) is released with its future and closes itself.
        opening->watcher.waitForFinished();
    }
    openings_.clear();
    closeAll();
}

std::shared_ptr<Box> BoxStore::openedBox(const QString& name) const noexcept {
    return open_.value(normalizedOrEmpty(name));
}

bool BoxStore::isOpening(const QString& name) const noexcept {
    return openings_.contains(normalizedOrEmpty(name));
}

std::shared_ptr<BoxStore::Opening> BoxStore::startOpening(const QString& name) {
    auto opening = std::make_shared<Opening>();
    openings_.insert(name, opening);
    connect(&opening->watcher, &QFutureWatcherBase::finished, this,
            [this, name, raw = opening.get()] { finishOpening(name, raw); });
    opening->watcher.setFuture(QtConcurrent::run([directory = directory_, name]() -> OpenResult {
        try {
            return {std::shared_ptr<Box>(Box::open(directory, name)), nullptr};
        } catch (...) {
            return {nullptr, std::current_exception()};
        }
    }));
    return opening;
}

void BoxStore::finishOpening(const QString& name, Opening* opening) {
    OpenResult result = opening->watcher.result();
    opening->finished = true;
    opening->box = std::move(result.box);
    opening->error = result.error;
    if (opening->box) {
        open_.insert(name, opening->box);
    }
    // Released on the next turn: this runs inside the watcher's own signal.
    std::shared_ptr<Opening> retired = openings_.take(name);
    QMetaObject::invokeMethod(this, [retired] {}, Qt::QueuedConnection);
}

async::Task<std::shared_ptr<Box>> BoxStore::open(QString name) {
    const QString key = Box::normalizedName(name);
    if (auto it = open_.constFind(key); it != open_.cend()) {
        co_return it.value();
    }
    std::shared_ptr<Opening> opening = openings_.value(key);
    if (!opening) {
        opening = startOpening(key);
    }
    if (!opening->finished) {
        co_await async::qSignal(&opening->watcher, &QFutureWatcherBase::finished);
    }
    // Resumed without a result: the store (and its watcher) went away; touch nothing of it.
    if (!opening->finished) {
        throw StateError(QStringLiteral("The box store closed before box \"%1\" was opened").arg(key));
    }
    if (opening->error) {
        std::rethrow_exception(opening->error);
    }
    co_return opening->box;
}

void BoxStore::close(const QString& name) {
    if (std::shared_ptr<Box> box = open_.take(Box::normalizedName(name))) {
        box->close();
    }
}

void BoxStore::closeAll() noexcept {
    for (const auto& box : std::as_const(open_)) {
        box->close();
    }
    open_.clear();
}

} // namespace korvanta::platform::boxes
