// The shared shape of every provider kind: a descriptor holding the build function, its
// lifetime and its identity, able to make the node that holds its state and to be replaced by
// an override. Providers are global constants: their address is their identity, so never
// declare one as a temporary or a local that is made afresh.
#pragma once

#include "platform/state/override.h"
#include "platform/state/provider_container.h"
#include "platform/state/ref.h"

#include <functional>
#include <memory>
#include <utility>

namespace korvanta::platform::state::detail {

template <class NodeT, class V, class R>
class Descriptor {
public:
    using Value = V;        // what watch and read answer
    using NodeType = NodeT;
    using BuildResult = R;  // what the build function answers
    using Build = std::function<R(Ref&)>;

    explicit Descriptor(Build build, Lifetime lifetime = Lifetime::KeepAlive)
        : build_(std::move(build)), lifetime_(lifetime) {
        key_.origin = this;
    }
    // A family member: identified by its family and argument.
    Descriptor(ProviderKey key, Build build, Lifetime lifetime)
        : key_(std::move(key)), build_(std::move(build)), lifetime_(lifetime) {}

    const ProviderKey& key() const { return key_; }
    Lifetime lifetime() const { return lifetime_; }
    std::unique_ptr<NodeBase> createNode() const { return std::make_unique<NodeT>(build_); }

    // Replaces this provider's build inside a container made with the returned override.
    Override overrideWith(Build build) const {
        return Override(key_, false, [build = std::move(build)](const ArgBase*) -> std::unique_ptr<NodeBase> {
            return std::make_unique<NodeT>(build);
        });
    }

private:
    ProviderKey key_;
    Build build_;
    Lifetime lifetime_;
};

} // namespace korvanta::platform::state::detail
