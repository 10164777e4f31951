/*
 * Keeps root tasks alive while they run. launch stores a task, tags its promise with the scope and
 * starts it; at its end the final awaiter calls rootFinished, which reports an escaped exception
 * and has the scope drop, and so destroy, that task. launchIn gives a QObject one lazily made
 * child holding such a scope, so its tasks are destroyed with the object.
 */
#include "platform/async/task_scope.h"

#include "platform/core/exception.h"
#include "platform/log/logger.h"

#include <algorithm>
#include <mutex>

namespace korvanta::platform::async {

namespace {

const log::Logger& asyncLogger() {
    static const log::Logger logger("korvanta.async");
    return logger;
}

std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

TaskScope::UnhandledExceptionHandler& installedHandler() {
    static TaskScope::UnhandledExceptionHandler handler;
    return handler;
}

// Holds the scope of launchIn(QObject*, ...) as a child of the context object.
class ScopeHolder : public QObject {
public:
    explicit ScopeHolder(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("korvanta_task_scope"));
    }
    TaskScope scope;
};

} // namespace

namespace detail {

void rootFinished(TaskScope* scope, std::coroutine_handle<> handle, PromiseBase& promise) noexcept {
    if (const auto error = promise.exception()) {
        TaskScope::reportUnhandled(error);
    }
    scope->finished(handle);
}

} // namespace detail

TaskScope::~TaskScope() {
    destroying_ = true;
    cancelAll();
}

void TaskScope::launch(Task<void> task) {
    // Once destruction has begun, a launched task is not started; the by-value parameter then
    // destroys its frame.
    if (destroying_ || !task.valid() || task.done()) {
        return;
    }
    const auto handle = task.handle();
    // Set before the first resume: the task may run to its end inside resume() and then needs the
    // scope to be removed.
    handle.promise().setScope(this);
    tasks_.push_back(std::move(task));
    handle.resume();
}

void TaskScope::finished(std::coroutine_handle<> handle) noexcept {
    const auto it = std::find_if(tasks_.begin(), tasks_.end(), [handle](const Task<void>& task) {
        return task.handle() == handle;
    });
    if (it != tasks_.end()) {
        // Move it out first: destroying the frame may run destructors that touch the scope.
        Task<void> done = std::move(*it);
        tasks_.erase(it);
    }
}

void TaskScope::cancelAll() noexcept {
    // Destroying a frame may launch or finish other tasks of this scope; take them out first
    // and repeat until nothing is left.
    while (!tasks_.empty()) {
        std::vector<Task<void>> tasks = std::move(tasks_);
        tasks_.clear();
        tasks.clear();
    }
}

TaskScope::UnhandledExceptionHandler TaskScope::setUnhandledExceptionHandler(
    UnhandledExceptionHandler handler) {
    std::lock_guard lock(handlerMutex());
    return std::exchange(installedHandler(), std::move(handler));
}

void TaskScope::reportUnhandled(std::exception_ptr error) noexcept {
    UnhandledExceptionHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        // Copied under the lock and called outside it, so a handler may install another one
        // without deadlock.
        handler = installedHandler();
    }
    try {
        if (handler) {
            handler(error);
        } else {
            asyncLogger().error(QStringLiteral("Unhandled exception in a task"), error);
        }
    } catch (...) {
        asyncLogger().error(QStringLiteral("The unhandled-exception handler failed"),
                            std::current_exception());
    }
}

void launchIn(QObject* context, Task<void> task) {
    if (!context) {
        return;
    }
    ScopeHolder* holder = nullptr;
    // Reusing an existing ScopeHolder child gives each context a single scope.
    for (QObject* child : context->children()) {
        if ((holder = dynamic_cast<ScopeHolder*>(child))) {
            break;
        }
    }
    if (!holder) {
        holder = new ScopeHolder(context);
    }
    holder->scope.launch(std::move(task));
}

} // namespace korvanta::platform::async
