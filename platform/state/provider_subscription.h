// ProviderSubscription: a listener of one provider, removed when the subscription is
// destroyed or closed. Safe to destroy after its container.
#pragma once

#include "platform/state/provider_node.h"

#include <memory>

namespace korvanta::platform::state {

class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderContainer* container, std::shared_ptr<detail::ListenerRecord> record);
    ProviderSubscription(ProviderSubscription&& other) noexcept;
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;
    ~ProviderSubscription();

    void close();
    bool active() const { return record_ && record_->node; }

private:
    ProviderContainer* container_ = nullptr;
    std::shared_ptr<detail::ListenerRecord> record_;
};

} // namespace korvanta::platform::state
