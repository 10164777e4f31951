// Ref: what a provider's build (and a notifier built by it) uses to reach other providers:
// watch (read and depend), read, listen, invalidate, onDispose and the build's own TaskScope.
// A Ref belongs to one build; once that build is disposed (rebuild, invalidation, disposal)
// using it throws StateError.
#pragma once

#include "platform/state/provider_node.h"

#include <functional>
#include <memory>

namespace korvanta::platform::state {

template <class N>
class NotifierOf;

class Ref {
public:
    Ref(ProviderContainer* container, std::weak_ptr<detail::BuildState> state)
        : container_(container), state_(std::move(state)) {}

    // The provider's value; this provider is rebuilt when it changes.
    template <class P>
    typename P::Value watch(const P& provider) const;
    // The provider's value without depending on it.
    template <class P>
    typename P::Value read(const P& provider) const;
    // The notifier of a state-notifier provider (for calling its methods).
    template <class N>
    N& read(const NotifierOf<N>& notifier) const;
    // Calls `callback` with each later value (and the current one when asked) for as long as
    // this build lives.
    template <class P, class F>
    void listen(const P& provider, F callback, bool fireImmediately = false) const;
    template <class P>
    void invalidate(const P& provider) const;
    // Marks this provider for a rebuild.
    void invalidateSelf() const;
    // Sets a state provider's value.
    template <class P, class V>
    void set(const P& provider, V value) const;

    void onDispose(std::function<void()> fn) const;
    // The build's own scope: tasks launched here are cancelled when the build is disposed.
    async::TaskScope& scope() const;

    ProviderContainer& container() const { return *container_; }
    // Whether the build this Ref belongs to is still the provider's current one.
    bool mounted() const { return !state_.expired(); }

private:
    std::shared_ptr<detail::BuildState> liveState() const;

    ProviderContainer* container_;
    std::weak_ptr<detail::BuildState> state_;
};

} // namespace korvanta::platform::state

// The template members of Ref need the container.
#include "platform/state/provider_container.h"
