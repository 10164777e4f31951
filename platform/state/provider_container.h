// ProviderContainer: holds the state of every provider for one application run (or one test).
// Values are built on first use and cached; a change marks dependents stale and they rebuild
// on demand; listeners hear of changes after the values have settled, on the next turn of the
// event loop, and only of real changes (so a diamond of dependencies rebuilds once).
// Providers used by nothing are disposed on the next turn when they ask for it.
#pragma once

#include "platform/state/override.h"
#include "platform/state/provider_node.h"
#include "platform/state/provider_subscription.h"
#include "platform/state/ref.h"

#include <QObject>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace korvanta::platform::state {

class ConsumerScope;

class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;
    // Disposes every provider (cancelling their tasks); subscriptions still held elsewhere
    // become inert.
    ~ProviderContainer();

    // The provider's current value, built or rebuilt first when needed. A provider whose
    // build failed rethrows the failure.
    template <class P>
    typename P::Value read(const P& provider);
    // The notifier of a state-notifier provider.
    template <class N>
    N& read(const NotifierOf<N>& notifier);

    // Calls `callback(const Value&)` after each later change (and at once with the current
    // value when fireImmediately), until the subscription is destroyed.
    template <class P, class F>
    [[nodiscard]] ProviderSubscription listen(const P& provider, F callback, bool fireImmediately = false);

    // Sets a state provider's value (nothing happens when it equals the current one).
    template <class P, class V>
    void set(const P& provider, V value);
    // Sets a state provider's value to fn(current value).
    template <class P, class F>
    void update(const P& provider, F fn);

    // Disposes the provider's current build (cancelling its running work) and rebuilds it on
    // demand; its dependents follow. Nothing happens to a provider not built yet.
    template <class P>
    void invalidate(const P& provider);

    // Whether the provider currently has state in this container.
    template <class P>
    bool exists(const P& provider) const {
        return findNode(provider.key()) != nullptr;
    }

    // Settles now what would settle on the next turn: rebuilds, notifications, disposals.
    void flush();

private:
    friend class Ref;
    friend class ProviderSubscription;
    friend class ConsumerScope;
    friend class detail::NodeBase;

    template <class P>
    typename P::NodeType* nodeFor(const P& provider);
    detail::NodeBase* findNode(const detail::ProviderKey& key) const;
    detail::NodeBase* insertNode(const detail::ProviderKey& key, Lifetime lifetime,
                                 const std::function<std::unique_ptr<detail::NodeBase>()>& create);

    template <class P>
    ProviderSubscription subscribe(const P& provider, std::function<void(const typename P::Value&)> callback,
                                   bool fireImmediately, std::shared_ptr<detail::ListenerGroup> group);
    std::shared_ptr<detail::ListenerRecord> addListener(detail::NodeBase* node, std::function<void()> deliver,
                                                        std::shared_ptr<detail::ListenerGroup> group);
    void removeListener(const std::shared_ptr<detail::ListenerRecord>& record);

    void ensureFresh(detail::NodeBase* node);
    void rebuild(detail::NodeBase* node);
    void recordDependency(detail::NodeBase* dependent, detail::NodeBase* dependency);
    void valueChanged(detail::NodeBase* node);
    void invalidateNode(detail::NodeBase* node);
    void readDone(detail::NodeBase* node);

    void disposeState(detail::NodeBase* node);
    void dropDependencies(detail::NodeBase* node);
    void markDependentsStale(detail::NodeBase* node);
    void queueStale(detail::NodeBase* node);
    void queueNotify(detail::NodeBase* node);
    void queueDisposeCheck(detail::NodeBase* node);
    void removeNode(detail::NodeBase* node);
    void scheduleFlush();
    bool settleRound();

    std::vector<Override> overrides_;
    std::unordered_map<detail::ProviderKey, std::unique_ptr<detail::NodeBase>, detail::ProviderKeyHash> nodes_;
    std::vector<detail::NodeBase*> staleQueue_;
    std::vector<detail::NodeBase*> notifyQueue_;
    std::vector<detail::NodeBase*> disposeQueue_;
    std::unique_ptr<QObject> dispatcher_; // queued flushes target it; dropped with the container
    bool flushScheduled_ = false;
    bool flushing_ = false;
    bool destroying_ = false;
};

// ---- template members -------------------------------------------------------------------

template <class P>
typename P::NodeType* ProviderContainer::nodeFor(const P& provider) {
    detail::NodeBase* node = findNode(provider.key());
    if (!node) {
        node = insertNode(provider.key(), provider.lifetime(), [&provider] { return provider.createNode(); });
    }
    return static_cast<typename P::NodeType*>(node);
}

template <class P>
typename P::Value ProviderContainer::read(const P& provider) {
    auto* node = nodeFor(provider);
    ensureFresh(node);
    readDone(node);
    return node->value();
}

template <class N>
N& ProviderContainer::read(const NotifierOf<N>& notifier) {
    auto* node = nodeFor(notifier.provider());
    ensureFresh(node);
    readDone(node);
    return node->notifier();
}

template <class P>
ProviderSubscription ProviderContainer::subscribe(const P& provider,
                                                  std::function<void(const typename P::Value&)> callback,
                                                  bool fireImmediately,
                                                  std::shared_ptr<detail::ListenerGroup> group) {
    using V = typename P::Value;
    auto* node = nodeFor(provider);
    ensureFresh(node);
    std::function<void()> deliver;
    if (callback) {
        deliver = [node, callback] {
            if (const V* value = node->valueOrNull()) {
                callback(*value);
            }
        };
    }
    auto record = addListener(node, std::move(deliver), std::move(group));
    ProviderSubscription subscription(this, record);
    if (fireImmediately && callback) {
        if (const V* value = node->valueOrNull()) {
            callback(*value);
        }
    }
    return subscription;
}

template <class P, class F>
ProviderSubscription ProviderContainer::listen(const P& provider, F callback, bool fireImmediately) {
    return subscribe(provider, std::function<void(const typename P::Value&)>(std::move(callback)),
                     fireImmediately, nullptr);
}

template <class P, class V>
void ProviderContainer::set(const P& provider, V value) {
    auto* node = nodeFor(provider);
    ensureFresh(node);
    node->set(typename P::Value(std::move(value)));
}

template <class P, class F>
void ProviderContainer::update(const P& provider, F fn) {
    auto* node = nodeFor(provider);
    ensureFresh(node);
    node->set(typename P::Value(fn(node->value())));
}

template <class P>
void ProviderContainer::invalidate(const P& provider) {
    if (detail::NodeBase* node = findNode(provider.key())) {
        invalidateNode(node);
    }
}

// ---- Ref's template members ---------------------------------------------------------------

template <class P>
typename P::Value Ref::watch(const P& provider) const {
    const auto state = liveState();
    auto* node = container_->nodeFor(provider);
    container_->ensureFresh(node);
    container_->recordDependency(state->node, node);
    return node->value();
}

template <class P>
typename P::Value Ref::read(const P& provider) const {
    liveState();
    return container_->read(provider);
}

template <class N>
N& Ref::read(const NotifierOf<N>& notifier) const {
    liveState();
    return container_->read(notifier);
}

template <class P, class F>
void Ref::listen(const P& provider, F callback, bool fireImmediately) const {
    const auto state = liveState();
    auto subscription = container_->listen(provider, std::move(callback), fireImmediately);
    // The callback may have disposed this build; then the subscription just ends here.
    if (state->node) {
        state->subscriptions.push_back(std::move(subscription));
    }
}

template <class P>
void Ref::invalidate(const P& provider) const {
    liveState();
    container_->invalidate(provider);
}

template <class P, class V>
void Ref::set(const P& provider, V value) const {
    liveState();
    container_->set(provider, std::move(value));
}

} // namespace korvanta::platform::state
