// The process-wide services as providers, so that repositories and screens reach them through
// the container they are given: the composition root (AppServices) overrides each with the one
// instance it built; a test container overrides them with fakes or takes the defaults below.
#pragma once

#include "platform/boxes/box_store.h"
#include "platform/config/env_config.h"
#include "platform/i18n/translator.h"
#include "platform/state/provider.h"

class QNetworkAccessManager;

namespace korvanta::platform::supabase {
class SupabaseClient;
}

namespace korvanta {

// The one network manager of the run. Default (a container without the composition root's
// override): a manager of its own, deleted with the container.
extern const platform::state::Provider<QNetworkAccessManager*> networkManagerProvider;
// The box store. Default: the store BoxHelper uses; StateError when none is set.
extern const platform::state::Provider<platform::boxes::BoxStore*> boxStoreProvider;
// The translation layer. Default: the current translator; StateError when none is set.
extern const platform::state::Provider<platform::i18n::Translator*> translatorProvider;
// The backend client. Repositories reach it through backendSessionProvider (core/backend_session.h)
// and never check for it themselves. The composition root overrides it
// with the client start-up made; reading it before that client exists (or in a container
// without one) fails with Exception("Supabase is not initialized"), the one text for it.
extern const platform::state::Provider<platform::supabase::SupabaseClient*> supabaseClientProvider;

// The run's configuration: the layers start-up read (core/startup/backend_config.h), which the
// composition root hands over once start-up has read them. Default (a container without that
// override, or before it is handed over): the built-in asset alone, so tests and the gallery
// never see a developer's own file or environment.
extern const platform::state::Provider<platform::config::EnvConfig> publicConfigurationProvider;

// The failure for "no backend client": Exception("Supabase is not initialized").
[[noreturn]] void throwSupabaseNotInitialized();

}  // namespace korvanta
