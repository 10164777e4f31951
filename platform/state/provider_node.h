// Internals of the provider container: how a provider is identified (its descriptor, and for
// a family member also its argument), and the type-erased node that holds one provider's
// value, its dependency edges and its listeners inside a ProviderContainer. Application code
// does not use this header directly.
#pragma once

#include "platform/core/exception.h"

#include <QtGlobal>

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

namespace korvanta::platform::async {
class TaskScope;
}

namespace korvanta::platform::state {

class ProviderContainer;
class ProviderSubscription;
class Ref;

// Whether a provider's value is kept for the whole run or dropped when nothing uses it.
enum class Lifetime {
    KeepAlive,
    AutoDispose, // disposed on the next turn of the event loop after its last user left
};

namespace detail {

// The argument of a family member, compared with == and hashed.
class ArgBase {
public:
    virtual ~ArgBase() = default;
    virtual bool equals(const ArgBase& other) const = 0;
    virtual std::size_t hash() const = 0;
};

template <class A>
std::size_t hashArg(const A& value) {
    if constexpr (requires { { qHash(value, std::size_t(0)) } -> std::convertible_to<std::size_t>; }) {
        return qHash(value, std::size_t(0));
    } else {
        return std::hash<A>()(value);
    }
}

template <class A>
class ArgHolder final : public ArgBase {
public:
    explicit ArgHolder(A value) : value(std::move(value)) {}
    bool equals(const ArgBase& other) const override {
        const auto* same = dynamic_cast<const ArgHolder*>(&other);
        return same && same->value == value;
    }
    std::size_t hash() const override { return hashArg(value); }
    A value;
};

// A provider's identity: its descriptor (or family) and, for a family member, the argument.
struct ProviderKey {
    const void* origin = nullptr;
    std::shared_ptr<const ArgBase> arg;

    friend bool operator==(const ProviderKey& a, const ProviderKey& b) {
        if (a.origin != b.origin || bool(a.arg) != bool(b.arg)) {
            return false;
        }
        return !a.arg || a.arg->equals(*b.arg);
    }
};

struct ProviderKeyHash {
    std::size_t operator()(const ProviderKey& key) const {
        const std::size_t h = std::hash<const void*>()(key.origin);
        return key.arg ? h ^ (key.arg->hash() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)) : h;
    }
};

// Values are compared to tell a change from a rebuild to the same value; types without ==
// count every new value as a change.
template <class V>
bool sameValue(const V& a, const V& b) {
    if constexpr (requires { { a == b } -> std::convertible_to<bool>; }) {
        return a == b;
    } else {
        return false;
    }
}

class NodeBase;

// Calls listeners of several providers once per settled change (a widget's render slot).
struct ListenerGroup {
    std::function<void()> callback;
    bool pending = false;
    bool active = true;
};

struct ListenerRecord {
    NodeBase* node = nullptr; // null once the listener was removed or the container died
    std::function<void()> deliver;
    quint64 delivered = 0; // the node version last handed over
    std::shared_ptr<ListenerGroup> group;
};

// What one build of a provider owns; disposed when the provider rebuilds, is invalidated or
// is disposed. Refs point here weakly, so a Ref outliving its build fails cleanly.
struct BuildState {
    BuildState(ProviderContainer* container, NodeBase* node);
    ~BuildState();

    ProviderContainer* container;
    NodeBase* node;
    std::unique_ptr<Ref> ref;
    std::vector<std::function<void()>> disposers;
    std::vector<ProviderSubscription> subscriptions;
    std::unique_ptr<async::TaskScope> scope;
};

class NodeBase {
public:
    virtual ~NodeBase();

    // Builds the value with `ref`; may throw (the failure becomes the provider's state).
    virtual void runBuild(Ref& ref) = 0;
    virtual void buildFailed(std::exception_ptr error) = 0;
    // Releases what the typed node holds for its current build (a notifier, a stream).
    virtual void disposeTyped() {}
    virtual bool hasValue() const = 0;

    bool inUse() const { return !listeners.empty() || !dependents.empty(); }

    // Called by typed nodes when their value changed.
    void markChanged();

    ProviderKey key;
    Lifetime lifetime = Lifetime::KeepAlive;
    ProviderContainer* container = nullptr;

    std::vector<std::pair<NodeBase*, quint64>> dependencies; // with the version seen
    std::vector<NodeBase*> dependents;
    std::vector<std::shared_ptr<ListenerRecord>> listeners;
    std::shared_ptr<BuildState> state;

    quint64 version = 0;
    bool built = false;
    bool building = false;
    bool stale = false;       // something it depends on may have changed
    bool mustRebuild = false; // invalidated
    bool invalidatedWhileBuilding = false;
    bool changedInBuild = false;
    bool queuedStale = false;
    bool queuedNotify = false;
    bool queuedDisposeCheck = false;
};

// A node holding a value of type V (or the failure of its build).
template <class V>
class Node : public NodeBase {
public:
    bool hasValue() const override { return value_.has_value(); }
    bool failed() const { return static_cast<bool>(error_); }

    // The value; rethrows the failure of the build.
    const V& value() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
        if (!value_) {
            throw StateError(QStringLiteral("the provider has no value"));
        }
        return *value_;
    }
    const V* valueOrNull() const { return value_ ? &*value_ : nullptr; }

    void buildFailed(std::exception_ptr error) override {
        error_ = std::move(error);
        value_.reset();
        markChanged();
    }

protected:
    void publish(V next) {
        const bool changed = error_ || !value_ || !sameValue(*value_, next);
        value_ = std::move(next);
        error_ = nullptr;
        if (changed) {
            markChanged();
        }
    }

private:
    std::optional<V> value_;
    std::exception_ptr error_;
};

} // namespace detail

} // namespace korvanta::platform::state
