// The state container in one include: provider kinds, families, the container, Ref,
// AsyncValue, streams and the widgets' ConsumerScope.
#pragma once

#include "platform/state/async_value.h"
#include "platform/state/consumer_scope.h"
#include "platform/state/family.h"
#include "platform/state/future_provider.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"
#include "platform/state/ref.h"
#include "platform/state/state_notifier.h"
#include "platform/state/state_notifier_provider.h"
#include "platform/state/stream.h"
#include "platform/state/stream_provider.h"

namespace korvanta {
using platform::state::AsyncValue;
using platform::state::ConsumerScope;
using platform::state::FutureProvider;
using platform::state::FutureProviderFamily;
using platform::state::Lifetime;
using platform::state::Provider;
using platform::state::ProviderContainer;
using platform::state::ProviderFamily;
using platform::state::Ref;
using platform::state::StateNotifier;
using platform::state::StateNotifierProvider;
using platform::state::StateNotifierProviderFamily;
using platform::state::StateProvider;
using platform::state::StateProviderFamily;
using platform::state::StreamProvider;
using platform::state::StreamProviderFamily;
} // namespace korvanta
