/*
 * Runs the provider graph: nodes are made per key on first need (overrides first), rebuilt lazily
 * when a dependency's version moved on, and their listeners told in batches. Changes never notify
 * at once; valueChanged and invalidateNode bump versions, mark dependents stale and queue work,
 * and a flush posted to the event loop settles it later in rounds. Each round rebuilds stale nodes
 * that have listeners, then tells each listener once, folding grouped listeners into one callback
 * per group. AutoDispose nodes left unused are removed on a following flush. Nodes, build states,
 * Refs and subscriptions point at each other by raw pointer, which disposeState and the destructor
 * null so late users see a dead node.
 */
#include "platform/state/provider_container.h"

#include "platform/async/task_scope.h"

#include "platform/log/app_logger.h"

#include <QMetaObject>

#include <algorithm>

namespace korvanta::platform::state {

using detail::NodeBase;

namespace {

// Rounds of rebuild-and-notify in one flush before the rest waits for the next turn; a
// listener that keeps changing what it listens to cannot freeze the event loop.
constexpr int kMaxRounds = 100;

// Runs a listener; an exception escaping it is a fault reported like one escaping a task.
void runCallback(const std::function<void()>& callback) {
    try {
        callback();
    } catch (...) {
        // The flush goes on with the next listener after the report.
        async::TaskScope::reportUnhandled(std::current_exception());
    }
}

// Removes only the first equal element and does nothing when there is none; queue flags and
// recordDependency keep entries from repeating.
template <class T>
void eraseOne(std::vector<T>& list, const T& value) {
    const auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end()) {
        list.erase(it);
    }
}

} // namespace

// ---- detail ------------------------------------------------------------------------------

namespace detail {

BuildState::BuildState(ProviderContainer* container, NodeBase* node) : container(container), node(node) {}

BuildState::~BuildState() = default;

NodeBase::~NodeBase() = default;

// Inside a build the change is only noted; rebuild bumps the version once and queues the
// notification after the build returns. A node with no container yet has nobody to tell.
void NodeBase::markChanged() {
    if (building) {
        changedInBuild = true;
        return;
    }
    if (container) {
        container->valueChanged(this);
    }
}

} // namespace detail

// ---- ProviderSubscription ------------------------------------------------------------------

ProviderSubscription::ProviderSubscription(ProviderContainer* container,
                                           std::shared_ptr<detail::ListenerRecord> record)
    : container_(container), record_(std::move(record)) {}

// The moved-from subscription keeps no container, so its destructor closes nothing.
ProviderSubscription::ProviderSubscription(ProviderSubscription&& other) noexcept
    : container_(std::exchange(other.container_, nullptr)), record_(std::move(other.record_)) {}

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept {
    if (this != &other) {
        // Assigning over a live subscription unsubscribes it first.
        close();
        container_ = std::exchange(other.container_, nullptr);
        record_ = std::move(other.record_);
    }
    return *this;
}

ProviderSubscription::~ProviderSubscription() {
    close();
}

void ProviderSubscription::close() {
    // The record's node is null once removeListener ran or the container was destroyed, so a late
    // close only drops the pointer.
    if (record_ && record_->node && container_) {
        container_->removeListener(record_);
    }
    record_.reset();
    container_ = nullptr;
}

// ---- Ref -----------------------------------------------------------------------------------

std::shared_ptr<detail::BuildState> Ref::liveState() const {
    // The state is held weakly and rebuild disposes the old one (nulling its node) before making a
    // new one, so a Ref kept past its build throws instead of reaching the next build.
    auto state = state_.lock();
    if (!state || !state->node) {
        throw StateError(QStringLiteral("a provider's Ref was used after its build was disposed"));
    }
    return state;
}

void Ref::invalidateSelf() const {
    const auto state = liveState();
    container_->invalidateNode(state->node);
}

void Ref::onDispose(std::function<void()> fn) const {
    liveState()->disposers.push_back(std::move(fn));
}

async::TaskScope& Ref::scope() const {
    const auto state = liveState();
    // Made on first use; disposeState cancels its tasks and drops it.
    if (!state->scope) {
        state->scope = std::make_unique<async::TaskScope>();
    }
    return *state->scope;
}

// ---- ProviderContainer ----------------------------------------------------------------------

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : overrides_(std::move(overrides)), dispatcher_(std::make_unique<QObject>()) {}

ProviderContainer::~ProviderContainer() {
    // Blocks new nodes, rebuilds, dispose checks and flush scheduling for the rest of teardown.
    destroying_ = true;
    // First every build (cancelling tasks that may still use other providers), then the nodes.
    for (auto& [key, node] : nodes_) {
        disposeState(node.get());
    }
    for (auto& [key, node] : nodes_) {
        for (const auto& record : node->listeners) {
            // Closing a subscription later finds a null node and touches nothing freed.
            record->node = nullptr;
        }
        node->listeners.clear();
    }
    nodes_.clear();
}

NodeBase* ProviderContainer::findNode(const detail::ProviderKey& key) const {
    const auto it = nodes_.find(key);
    return it == nodes_.end() ? nullptr : it->second.get();
}

// For a key with an argument: an override whose key equals it wins; otherwise a whole-family
// override with the same origin is given the argument; otherwise the provider's own create runs.
NodeBase* ProviderContainer::insertNode(const detail::ProviderKey& key, Lifetime lifetime,
                                        const std::function<std::unique_ptr<NodeBase>()>& create) {
    if (destroying_) {
        throw StateError(QStringLiteral("the provider container is being destroyed"));
    }
    std::unique_ptr<NodeBase> node;
    // An override of this very provider (or family member) wins over one of its whole family.
    for (const Override& o : overrides_) {
        if (!o.wholeFamily() && o.key() == key) {
            node = o.create(key.arg.get());
            break;
        }
    }
    // Keys without an argument never take a whole-family override.
    if (!node && key.arg) {
        for (const Override& o : overrides_) {
            if (o.wholeFamily() && o.key().origin == key.origin) {
                node = o.create(key.arg.get());
                break;
            }
        }
    }
    if (!node) {
        node = create();
    }
    // Set whatever made the node, so override-made nodes take part in the graph the same way.
    node->key = key;
    node->lifetime = lifetime;
    node->container = this;
    NodeBase* raw = node.get();
    nodes_.emplace(key, std::move(node));
    return raw;
}

std::shared_ptr<detail::ListenerRecord> ProviderContainer::addListener(
    NodeBase* node, std::function<void()> deliver, std::shared_ptr<detail::ListenerGroup> group) {
    auto record = std::make_shared<detail::ListenerRecord>();
    record->node = node;
    record->deliver = std::move(deliver);
    // Starts at the current version, so a new listener is not told of a change made before it
    // subscribed.
    record->delivered = node->version;
    record->group = std::move(group);
    node->listeners.push_back(record);
    return record;
}

void ProviderContainer::removeListener(const std::shared_ptr<detail::ListenerRecord>& record) {
    // Exchanging first makes a second removal of the same record do nothing.
    NodeBase* node = std::exchange(record->node, nullptr);
    if (!node) {
        return;
    }
    eraseOne(node->listeners, record);
    // The node may now be unused; an AutoDispose one is checked on a later flush.
    queueDisposeCheck(node);
}

void ProviderContainer::ensureFresh(NodeBase* node) {
    if (node->building) {
        // Only a node whose own build is still running has building set, so reaching it again
        // means its build chain loops back to it.
        throw StateError(QStringLiteral("a provider depends on itself (a dependency cycle)"));
    }
    if (destroying_) {
        // Nothing is rebuilt while the container goes (an onDispose callback reading a
        // provider gets its last value).
        return;
    }
    if (!node->built || node->mustRebuild) {
        rebuild(node);
        return;
    }
    if (!node->stale) {
        return;
    }
    // Something upstream changed: rebuild only when a dependency's value really moved on.
    bool changed = false;
    // The loop runs on a copy so changes made to this list during the nested calls do not disturb
    // it.
    const auto dependencies = node->dependencies;
    for (const auto& [dependency, seen] : dependencies) {
        ensureFresh(dependency);
        if (dependency->version != seen) {
            changed = true;
            break;
        }
    }
    node->stale = false;
    if (changed) {
        rebuild(node);
    }
}

void ProviderContainer::rebuild(NodeBase* node) {
    // The old build is disposed (tasks cancelled) and its dependency edges dropped before the new
    // build records fresh ones through its Ref.
    disposeState(node);
    dropDependencies(node);
    node->stale = false;
    node->mustRebuild = false;
    node->invalidatedWhileBuilding = false;
    node->changedInBuild = false;
    node->building = true;
    node->state = std::make_shared<detail::BuildState>(this, node);
    node->state->ref = std::make_unique<Ref>(this, node->state);
    try {
        node->runBuild(*node->state->ref);
    } catch (...) {
        // The node turns the exception into its value; a future node publishes an error.
        node->buildFailed(std::current_exception());
    }
    node->building = false;
    node->built = true;
    // Any number of publishes during one build count as a single version step and one
    // notification.
    if (node->changedInBuild) {
        node->changedInBuild = false;
        ++node->version;
        queueNotify(node);
    }
    if (node->invalidatedWhileBuilding) {
        // An invalidation asked for during the build is applied now, so the node rebuilds again.
        invalidateNode(node);
    }
}

void ProviderContainer::recordDependency(NodeBase* dependent, NodeBase* dependency) {
    // Each dependency is recorded once per build, with the version seen at the first read;
    // ensureFresh compares against it.
    for (const auto& [known, seen] : dependent->dependencies) {
        if (known == dependency) {
            return;
        }
    }
    dependent->dependencies.emplace_back(dependency, dependency->version);
    dependency->dependents.push_back(dependent);
}

void ProviderContainer::valueChanged(NodeBase* node) {
    ++node->version;
    queueNotify(node);
    markDependentsStale(node);
    scheduleFlush();
}

void ProviderContainer::invalidateNode(NodeBase* node) {
    if (node->building) {
        node->invalidatedWhileBuilding = true;
        return;
    }
    // Never built: nothing to cancel, and the first read builds it anyway.
    if (!node->built) {
        return;
    }
    // Dispose at once, so a running fetch is cancelled before it can answer; the value stays
    // (a future provider shows it as previous data while it loads again).
    disposeState(node);
    // Forces the next ensureFresh to rebuild whatever the dependency versions say; queueing it
    // stale lets the flush rebuild it when it has listeners.
    node->mustRebuild = true;
    queueStale(node);
    markDependentsStale(node);
    scheduleFlush();
}

void ProviderContainer::readDone(NodeBase* node) {
    // A one-off read of an unused AutoDispose node queues it for removal.
    if (node->lifetime == Lifetime::AutoDispose && !node->inUse()) {
        queueDisposeCheck(node);
    }
}

void ProviderContainer::disposeState(NodeBase* node) {
    // Moving the state out makes a second call return at once.
    const std::shared_ptr<detail::BuildState> state = std::move(node->state);
    if (!state) {
        return;
    }
    if (state->scope) {
        state->scope->cancelAll();
    }
    node->disposeTyped();
    state->subscriptions.clear();
    for (auto& fn : state->disposers) {
        // A failing callback is logged and the remaining ones still run.
        try {
            fn();
        } catch (...) {
            AppLogger::error(QStringLiteral("A provider's onDispose callback failed"),
                             std::current_exception());
        }
    }
    state->disposers.clear();
    state->scope.reset();
    // Last, so Refs of this build throw from now on.
    state->node = nullptr;
}

void ProviderContainer::dropDependencies(NodeBase* node) {
    for (const auto& [dependency, seen] : node->dependencies) {
        eraseOne(dependency->dependents, node);
        // Each former dependency may be unused now, so it gets a dispose check.
        queueDisposeCheck(dependency);
    }
    node->dependencies.clear();
}

void ProviderContainer::markDependentsStale(NodeBase* node) {
    for (NodeBase* dependent : node->dependents) {
        // Recursion stops at nodes already stale, so shared descendants are visited once and a
        // dependency loop cannot recurse forever.
        if (!dependent->stale) {
            dependent->stale = true;
            queueStale(dependent);
            markDependentsStale(dependent);
        }
    }
}

void ProviderContainer::queueStale(NodeBase* node) {
    if (!node->queuedStale) {
        node->queuedStale = true;
        staleQueue_.push_back(node);
    }
}

void ProviderContainer::queueNotify(NodeBase* node) {
    if (!node->queuedNotify) {
        node->queuedNotify = true;
        notifyQueue_.push_back(node);
    }
    scheduleFlush();
}

void ProviderContainer::queueDisposeCheck(NodeBase* node) {
    // Only AutoDispose nodes are ever removed.
    if (node->lifetime != Lifetime::AutoDispose || destroying_) {
        return;
    }
    if (!node->queuedDisposeCheck) {
        node->queuedDisposeCheck = true;
        disposeQueue_.push_back(node);
    }
    scheduleFlush();
}

void ProviderContainer::scheduleFlush() {
    // At most one flush is posted at a time; work queued during a flush is picked up when it
    // reschedules at the end.
    if (flushScheduled_ || flushing_ || destroying_) {
        return;
    }
    flushScheduled_ = true;
    // Posted with dispatcher_ as context, so a pending flush is dropped if the container and its
    // dispatcher are destroyed first.
    QMetaObject::invokeMethod(dispatcher_.get(), [this] { flush(); }, Qt::QueuedConnection);
}

void ProviderContainer::flush() {
    if (flushing_ || destroying_) {
        return;
    }
    // Cleared before the work, so during the flush only flushing_ holds back scheduling.
    flushScheduled_ = false;
    flushing_ = true;
    // Disposal waits for the next turn: a provider left unused now may be watched again
    // before then. Checks queued during this flush run on the following one.
    std::vector<NodeBase*> disposeChecks = std::exchange(disposeQueue_, {});
    for (NodeBase* node : disposeChecks) {
        node->queuedDisposeCheck = false;
    }
    bool settled = false;
    // Example: a listener that sets a provider on every call keeps the queues filled; after 100
    // rounds the loop stops and the rest is scheduled for the next turn.
    for (int round = 0; round < kMaxRounds && !settled; ++round) {
        settled = settleRound();
    }
    for (NodeBase* node : disposeChecks) {
        // A node removed by an earlier check of this loop is no longer in the map.
        const bool known = std::any_of(nodes_.begin(), nodes_.end(),
                                       [node](const auto& entry) { return entry.second.get() == node; });
        // Kept when it gained a listener or dependent, is mid-build, or was queued again during
        // this flush.
        if (known && !node->inUse() && !node->building && !node->queuedDisposeCheck) {
            removeNode(node);
        }
    }
    flushing_ = false;
    // Leftover work, including dispose checks queued during this flush, gets another flush.
    if (!settled || !staleQueue_.empty() || !notifyQueue_.empty() || !disposeQueue_.empty()) {
        scheduleFlush();
    }
}

bool ProviderContainer::settleRound() {
    // Phase one: bring every stale provider that someone listens to up to date (pulling what
    // it depends on first, so each rebuilds at most once).
    const std::vector<NodeBase*> stale = std::exchange(staleQueue_, {});
    for (NodeBase* node : stale) {
        node->queuedStale = false;
    }
    for (NodeBase* node : stale) {
        // Stale nodes nobody listens to are not rebuilt here and stay marked stale.
        if (!node->listeners.empty()) {
            ensureFresh(node);
        }
    }
    // Phase two: tell listeners about values that changed, each listener once.
    const std::vector<NodeBase*> changed = std::exchange(notifyQueue_, {});
    for (NodeBase* node : changed) {
        node->queuedNotify = false;
    }
    std::vector<std::shared_ptr<detail::ListenerGroup>> groups;
    for (NodeBase* node : changed) {
        // A copy: delivering may add or remove listeners of this node.
        const auto records = node->listeners;
        for (const auto& record : records) {
            // Skips records removed since (node nulled) and listeners already told of this
            // version, such as one added after the change.
            if (record->node != node || record->delivered == node->version) {
                continue;
            }
            record->delivered = node->version;
            // Grouped listeners are only collected, so a ConsumerScope whose three watched
            // providers changed gets one callback.
            if (record->group) {
                if (!record->group->pending) {
                    record->group->pending = true;
                    groups.push_back(record->group);
                }
                continue;
            }
            // A copy: the callback may close its own subscription.
            const std::function<void()> deliver = record->deliver;
            if (deliver) {
                runCallback(deliver);
            }
        }
    }
    for (const auto& group : groups) {
        // Cleared before the call, so changes the callback causes can queue the group again in a
        // later round.
        group->pending = false;
        if (group->active && group->callback) {
            const std::function<void()> callback = group->callback;
            runCallback(callback);
        }
    }
    // Work queued by callbacks means another round.
    return staleQueue_.empty() && notifyQueue_.empty();
}

void ProviderContainer::removeNode(NodeBase* node) {
    disposeState(node);
    dropDependencies(node);
    // Every queue drops the node so no pointer to it remains; erasing the map entry destroys it.
    eraseOne(staleQueue_, node);
    eraseOne(notifyQueue_, node);
    eraseOne(disposeQueue_, node);
    nodes_.erase(node->key);
}

} // namespace korvanta::platform::state
