/*
 * Sets up and tears down the listener group that every watch subscription joins; teardown silences
 * the group before closing subscriptions, because a flush may already hold the group and be about
 * to call it.
 */
#include "platform/state/consumer_scope.h"

#include <algorithm>

namespace korvanta::platform::state {

ConsumerScope::ConsumerScope(ProviderContainer& container, std::function<void()> onChange)
    : container_(&container), group_(std::make_shared<detail::ListenerGroup>()) {
    group_->callback = std::move(onChange);
}

ConsumerScope::~ConsumerScope() {
    // The group first: a change being delivered right now stops here.
    group_->active = false;
    group_->callback = nullptr;
    // Destroying each subscription removes its listener from its provider.
    watched_.clear();
}

void ConsumerScope::unwatchAll() {
    watched_.clear();
}

bool ConsumerScope::isWatching(const detail::ProviderKey& key) const {
    return std::any_of(watched_.begin(), watched_.end(), [&](const auto& entry) { return entry.first == key; });
}

} // namespace korvanta::platform::state
