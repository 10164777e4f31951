// TaskScope: the owner of fire-and-forget work. Every object that starts asynchronous work
// holds one as its last data member, so the scope dies first and destroys every unfinished
// task before the members those tasks use are gone.
#pragma once

#include "platform/async/task.h"

#include <QObject>

#include <exception>
#include <functional>
#include <vector>

namespace korvanta::platform::async {

class TaskScope {
public:
    // Receives every exception that escapes a root task. The default logs it as an error
    // (category "korvanta.async", silent in release builds); test programs install one that
    // fails the running test.
    using UnhandledExceptionHandler = std::function<void(std::exception_ptr)>;

    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    // Destroys every unfinished task: no callback of theirs runs afterwards.
    ~TaskScope();

    // Starts the task at once (it runs until its first suspension inside this call) and keeps
    // it until it finishes. Launching into a scope that is being destroyed drops the task.
    void launch(Task<void> task);
    template <typename T>
    void launch(Task<T> task) {
        launch(discardResult(std::move(task)));
    }

    // Destroys every unfinished task now; the scope stays usable.
    void cancelAll() noexcept;

    // Number of tasks started here that have not finished yet.
    std::size_t activeCount() const noexcept { return tasks_.size(); }

    // Installs a handler and answers the previous one; an empty handler restores the default.
    static UnhandledExceptionHandler setUnhandledExceptionHandler(UnhandledExceptionHandler handler);
    // Reports an exception through the installed handler (used for roots; callable by others
    // that swallow an exception they cannot handle).
    static void reportUnhandled(std::exception_ptr error) noexcept;

private:
    friend void detail::rootFinished(TaskScope*, std::coroutine_handle<>,
                                     detail::PromiseBase&) noexcept;

    template <typename T>
    static Task<void> discardResult(Task<T> task) {
        co_await std::move(task);
    }

    void finished(std::coroutine_handle<> handle) noexcept;

    std::vector<Task<void>> tasks_;
    bool destroying_ = false;
};

// Starts a task in a scope; reads well at a callback site.
inline void launchIn(TaskScope& scope, Task<void> task) {
    scope.launch(std::move(task));
}

// Starts a task owned by a QObject: the task is destroyed (cancelled) when the context object
// is destroyed. The scope lives in a hidden child of the context, so it dies only after the
// context's own destructor body has run; objects with members the task uses should prefer a
// TaskScope member declared last.
void launchIn(QObject* context, Task<void> task);

} // namespace korvanta::platform::async

namespace korvanta {
using platform::async::TaskScope;
using platform::async::launchIn;
} // namespace korvanta
