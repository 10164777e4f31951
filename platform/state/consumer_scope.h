// ConsumerScope: how a widget watches providers. Declared as a member of the widget, it
// subscribes to each provider the widget watches and calls the widget's render slot once per
// settled change (however many watched providers changed). Its destructor unsubscribes, so no
// callback reaches a destroyed widget. Example:
//   class FeedScreen : public QWidget {
//       ConsumerScope consumer_{container, this, &FeedScreen::render};
//       void render() { const auto posts = consumer_.watch(feedPostsProvider); ... }
//   };
// The container must outlive the widget.
#pragma once

#include "platform/state/provider_container.h"
#include "platform/state/provider_node.h"
#include "platform/state/provider_subscription.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvanta::platform::state {

class ConsumerScope {
public:
    ConsumerScope(ProviderContainer& container, std::function<void()> onChange);
    // Calls receiver->slot(); never after the receiver is destroyed.
    template <class Receiver>
        requires std::is_base_of_v<QObject, Receiver>
    ConsumerScope(ProviderContainer& container, Receiver* receiver, void (Receiver::*slot)())
        : ConsumerScope(container, [guard = QPointer<Receiver>(receiver), slot] {
              if (guard) {
                  (guard.data()->*slot)();
              }
          }) {}
    ConsumerScope(const ConsumerScope&) = delete;
    ConsumerScope& operator=(const ConsumerScope&) = delete;
    ~ConsumerScope();

    // The provider's value; later changes call the render slot until unwatched.
    template <class P>
    typename P::Value watch(const P& provider) {
        if (!isWatching(provider.key())) {
            watched_.emplace_back(provider.key(), container_->subscribe(provider, {}, false, group_));
        }
        return container_->read(provider);
    }
    template <class P>
    typename P::Value read(const P& provider) {
        return container_->read(provider);
    }
    template <class N>
    N& read(const NotifierOf<N>& notifier) {
        return container_->read(notifier);
    }
    template <class P>
    void unwatch(const P& provider) {
        std::erase_if(watched_, [&](const auto& entry) { return entry.first == provider.key(); });
    }
    void unwatchAll();

    ProviderContainer& container() const { return *container_; }

private:
    bool isWatching(const detail::ProviderKey& key) const;

    ProviderContainer* container_;
    std::shared_ptr<detail::ListenerGroup> group_;
    std::vector<std::pair<detail::ProviderKey, ProviderSubscription>> watched_;
};

} // namespace korvanta::platform::state
