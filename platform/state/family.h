// Family<P, Arg>: a provider of kind P per argument, e.g. a user's profile by user id.
// `family(arg)` answers the member provider; members with equal arguments (==, and the same
// hash through qHash or std::hash) share their state. Example:
//   const FutureProviderFamily<AppUser, QString> userProfileByIdProvider(&loadUserProfile);
//   ref.watch(userProfileByIdProvider(userId));
#pragma once

#include "platform/state/future_provider.h"
#include "platform/state/provider.h"
#include "platform/state/provider_descriptor.h"
#include "platform/state/state_notifier_provider.h"
#include "platform/state/stream_provider.h"

#include <memory>

namespace korvanta::platform::state {

template <class P, class Arg>
class Family {
public:
    using Build = std::function<typename P::BuildResult(Ref&, const Arg&)>;

    explicit Family(Build build, Lifetime lifetime = Lifetime::KeepAlive)
        : build_(std::move(build)), lifetime_(lifetime) {}
    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

    P operator()(Arg arg) const {
        auto holder = std::make_shared<const detail::ArgHolder<Arg>>(arg);
        return P(detail::ProviderKey{this, std::move(holder)}, bind(build_, std::move(arg)), lifetime_);
    }

    // Replaces the build of every member (the argument is handed over as usual).
    Override overrideWith(Build build) const {
        return Override(detail::ProviderKey{this, nullptr}, true,
                        [build = std::move(build)](const detail::ArgBase* arg) -> std::unique_ptr<detail::NodeBase> {
                            const Arg& value = static_cast<const detail::ArgHolder<Arg>*>(arg)->value;
                            return std::make_unique<typename P::NodeType>(bind(build, value));
                        });
    }

private:
    static typename P::Build bind(const Build& build, Arg arg) {
        return [build, arg = std::move(arg)](Ref& ref) { return build(ref, arg); };
    }

    Build build_;
    Lifetime lifetime_;
};

template <class T, class Arg>
using ProviderFamily = Family<Provider<T>, Arg>;
template <class T, class Arg>
using StateProviderFamily = Family<StateProvider<T>, Arg>;
template <class T, class Arg>
using FutureProviderFamily = Family<FutureProvider<T>, Arg>;
template <class T, class Arg>
using StreamProviderFamily = Family<StreamProvider<T>, Arg>;
template <class N, class Arg>
using StateNotifierProviderFamily = Family<StateNotifierProvider<N>, Arg>;

} // namespace korvanta::platform::state
