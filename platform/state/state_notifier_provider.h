// StateNotifierProvider<N>: holds a notifier N (derived from StateNotifier<S>); watching the
// provider gives the state S, reading `provider.notifier()` gives the notifier for calling its
// operations. Example:
//   const StateNotifierProvider<RoadQueryNotifier> roadQueryProvider(
//       [](Ref& ref) { return std::make_unique<RoadQueryNotifier>(ref); });
//   container.read(roadQueryProvider.notifier()).setRadiusKm(20);
#pragma once

#include "platform/state/provider_descriptor.h"
#include "platform/state/state_notifier.h"

#include <memory>

namespace korvanta::platform::state {

namespace detail {

template <class N>
class NotifierNode : public Node<typename N::State> {
public:
    using Build = std::function<std::unique_ptr<N>(Ref&)>;
    explicit NotifierNode(Build build) : build_(std::move(build)) {}

    void runBuild(Ref& ref) override {
        std::unique_ptr<N> created = build_(ref);
        if (!created) {
            throw StateError(QStringLiteral("a notifier provider built no notifier"));
        }
        notifier_ = std::move(created);
        NotifierAccess::attach(*notifier_, [this] { this->publish(notifier_->state()); });
        this->publish(notifier_->state());
    }

    void disposeTyped() override {
        if (notifier_) {
            NotifierAccess::attach(*notifier_, {});
            notifier_.reset();
        }
    }

    // The notifier; rethrows the failure of its build.
    N& notifier() {
        this->value();
        if (!notifier_) {
            throw StateError(QStringLiteral("the notifier was disposed"));
        }
        return *notifier_;
    }

private:
    Build build_;
    std::unique_ptr<N> notifier_;
};

} // namespace detail

template <class N>
class StateNotifierProvider;

// The handle `provider.notifier()` answers: read it to reach the notifier itself.
template <class N>
class NotifierOf {
public:
    explicit NotifierOf(const StateNotifierProvider<N>& provider) : provider_(provider) {}
    const StateNotifierProvider<N>& provider() const { return provider_; }

private:
    StateNotifierProvider<N> provider_;
};

template <class N>
class StateNotifierProvider
    : public detail::Descriptor<detail::NotifierNode<N>, typename N::State, std::unique_ptr<N>> {
    using Base = detail::Descriptor<detail::NotifierNode<N>, typename N::State, std::unique_ptr<N>>;

public:
    using Base::Base;

    NotifierOf<N> notifier() const { return NotifierOf<N>(*this); }
};

} // namespace korvanta::platform::state
