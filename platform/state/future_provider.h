// FutureProvider<T>: runs a Task<T> and holds its progress as AsyncValue<T>. The task runs in
// the build's own TaskScope: an invalidation or a rebuild destroys it, so a stale answer is
// never published; while it runs again, the value keeps the previous data or error.
// Example:
//   Task<Stats> loadStats(Ref ref) { co_return co_await ref.read(repoProvider)->stats(); }
//   const FutureProvider<Stats> platformStatsProvider(&loadStats);
// Build functions are coroutines taking Ref (and a family's argument) by value; never a
// capturing lambda.
#pragma once

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_descriptor.h"

#include <coroutine>

namespace korvanta::platform::state {

namespace detail {

template <class T>
async::Task<T> readyTask(T value) {
    co_return value;
}

template <class T>
class FutureNode : public Node<AsyncValue<T>> {
public:
    using Build = std::function<async::Task<T>(Ref&)>;
    explicit FutureNode(Build build) : build_(std::move(build)) {}

    void runBuild(Ref& ref) override {
        this->publish(AsyncValue<T>::loading().withPrevious(previous()));
        async::Task<T> task = build_(ref);
        ref.scope().launch(run(std::move(task), this));
    }

    void buildFailed(std::exception_ptr error) override {
        // A build function that throws before it has a task is an error value like any other.
        this->publish(AsyncValue<T>::error(std::move(error)).withPrevious(previous()));
    }

private:
    AsyncValue<T> previous() const {
        const AsyncValue<T>* current = this->valueOrNull();
        return current ? *current : AsyncValue<T>();
    }

    void resolve(AsyncValue<T> value) { this->publish(std::move(value).withPrevious(previous())); }

    static async::Task<void> run(async::Task<T> task, FutureNode* node) {
        try {
            T value = co_await std::move(task);
            node->resolve(AsyncValue<T>::data(std::move(value)));
        } catch (...) {
            node->resolve(AsyncValue<T>::error(std::current_exception()));
        }
    }

    Build build_;
};

// Suspends until the provider's listeners are next told of a change.
template <class P>
class NextChange {
public:
    NextChange(ProviderContainer* container, P provider) : container_(container), provider_(std::move(provider)) {}
    NextChange(const NextChange&) = delete;
    NextChange& operator=(const NextChange&) = delete;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        handle_ = handle;
        subscription_ = container_->listen(provider_, [this](const typename P::Value&) {
            if (const auto waiting = std::exchange(handle_, {})) {
                waiting.resume(); // may destroy this awaiter: touch nothing afterwards
            }
        });
    }
    void await_resume() noexcept {}

private:
    ProviderContainer* container_;
    P provider_;
    std::coroutine_handle<> handle_;
    ProviderSubscription subscription_;
};

} // namespace detail

template <class T>
class FutureProvider : public detail::Descriptor<detail::FutureNode<T>, AsyncValue<T>, async::Task<T>> {
    using Base = detail::Descriptor<detail::FutureNode<T>, AsyncValue<T>, async::Task<T>>;

public:
    using Base::Base;
    using ValueType = T;

    // Stands in with a value that is there at once.
    Override overrideWithValue(T value) const {
        return this->overrideWith([value = std::move(value)](Ref&) { return detail::readyTask(value); });
    }
};

// The provider's result once it has one: its data, or its error rethrown. Waits while it
// loads (and, after an invalidation, for the new result).
template <class T>
async::Task<T> readFuture(ProviderContainer* container, FutureProvider<T> provider) {
    for (;;) {
        const AsyncValue<T> value = container->read(provider);
        if (!value.isLoading()) {
            co_return value.value();
        }
        co_await detail::NextChange<FutureProvider<T>>(container, provider);
    }
}

} // namespace korvanta::platform::state
