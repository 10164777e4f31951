// StreamProvider<T>: listens to a Stream<T> and holds its latest event as AsyncValue<T>:
// loading until the first value, then data per value, error per error. Rebuilding or
// disposing the provider cancels its subscription.
#pragma once

#include "platform/state/async_value.h"
#include "platform/state/provider_descriptor.h"
#include "platform/state/stream.h"

#include <optional>

namespace korvanta::platform::state {

namespace detail {

template <class T>
class StreamNode : public Node<AsyncValue<T>> {
public:
    using Build = std::function<Stream<T>(Ref&)>;
    explicit StreamNode(Build build) : build_(std::move(build)) {}

    void runBuild(Ref& ref) override {
        this->publish(AsyncValue<T>::loading().withPrevious(previous()));
        Stream<T> stream = build_(ref);
        subscription_ = stream.listen(
            [this](const T& value) { this->publish(AsyncValue<T>::data(value)); },
            [this](std::exception_ptr error) {
                this->publish(AsyncValue<T>::error(std::move(error)).withPrevious(previous()));
            });
    }

    void buildFailed(std::exception_ptr error) override {
        this->publish(AsyncValue<T>::error(std::move(error)).withPrevious(previous()));
    }

    void disposeTyped() override { subscription_.cancel(); }

private:
    AsyncValue<T> previous() const {
        const AsyncValue<T>* current = this->valueOrNull();
        return current ? *current : AsyncValue<T>();
    }

    Build build_;
    StreamSubscription subscription_;
};

} // namespace detail

template <class T>
class StreamProvider : public detail::Descriptor<detail::StreamNode<T>, AsyncValue<T>, Stream<T>> {
    using Base = detail::Descriptor<detail::StreamNode<T>, AsyncValue<T>, Stream<T>>;

public:
    using Base::Base;
    using ValueType = T;

    // Stands in with a stream that gives `value` once.
    Override overrideWithValue(T value) const {
        return this->overrideWith([value = std::move(value)](Ref&) {
            StreamController<T> controller(true);
            controller.add(value);
            return controller.stream(); // the ended stream still replays its value
        });
    }
};

} // namespace korvanta::platform::state
