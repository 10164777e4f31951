// Provider<T>: a value computed from other providers (or a service built once, such as a
// repository). StateProvider<T>: a value screens set; its build gives the initial value.
// Example:
//   const Provider<StationRepository*> stationRepositoryProvider([](Ref& ref) { ... });
//   const StateProvider<QString> selectedMapCountryProvider([](Ref&) { return QString("RU"); });
//   container.set(selectedMapCountryProvider, QString("KZ"));
#pragma once

#include "platform/state/provider_descriptor.h"

#include <concepts>
#include <type_traits>

namespace korvanta::platform::state {

namespace detail {

// The node of a computed value.
template <class T>
class ComputedNode : public Node<T> {
public:
    using Build = std::function<T(Ref&)>;
    explicit ComputedNode(Build build) : build_(std::move(build)) {}
    void runBuild(Ref& ref) override { this->publish(build_(ref)); }

private:
    Build build_;
};

// The node of a settable value.
template <class T>
class SettableNode : public ComputedNode<T> {
public:
    using ComputedNode<T>::ComputedNode;
    void set(T value) { this->publish(std::move(value)); }
};

} // namespace detail

template <class T>
class Provider : public detail::Descriptor<detail::ComputedNode<T>, T, T> {
    using Base = detail::Descriptor<detail::ComputedNode<T>, T, T>;

public:
    using Base::Base;

    Override overrideWithValue(T value) const {
        return this->overrideWith([value = std::move(value)](Ref&) { return value; });
    }
};

template <class T>
class StateProvider : public detail::Descriptor<detail::SettableNode<T>, T, T> {
    using Base = detail::Descriptor<detail::SettableNode<T>, T, T>;

public:
    using Base::Base;

    // A provider starting at `initial` (anything but a build function).
    template <class U>
        requires(std::convertible_to<U, T> && !std::is_invocable_v<U, Ref&>)
    explicit StateProvider(U&& initial, Lifetime lifetime = Lifetime::KeepAlive)
        : Base([initial = T(std::forward<U>(initial))](Ref&) { return initial; }, lifetime) {}

    Override overrideWithValue(T value) const {
        return this->overrideWith([value = std::move(value)](Ref&) { return value; });
    }
};

} // namespace korvanta::platform::state
