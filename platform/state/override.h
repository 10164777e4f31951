// Override: a construction-time replacement of one provider, one family member or a whole
// family inside a ProviderContainer (tests swap repositories for fakes this way). Made by the
// providers' overrideWith / overrideWithValue.
#pragma once

#include "platform/state/provider_node.h"

#include <functional>
#include <memory>
#include <utility>

namespace korvanta::platform::state {

class Override {
public:
    // Makes the node standing in for the provider; `arg` is the family member's argument.
    using Create = std::function<std::unique_ptr<detail::NodeBase>(const detail::ArgBase* arg)>;

    Override(detail::ProviderKey key, bool wholeFamily, Create create)
        : key_(std::move(key)), wholeFamily_(wholeFamily), create_(std::move(create)) {}

    const detail::ProviderKey& key() const { return key_; }
    bool wholeFamily() const { return wholeFamily_; }
    std::unique_ptr<detail::NodeBase> create(const detail::ArgBase* arg) const { return create_(arg); }

private:
    detail::ProviderKey key_;
    bool wholeFamily_;
    Create create_;
};

} // namespace korvanta::platform::state
