/*
 * Defines the default factories of the process-wide service providers, the values a container uses
 * when no override is given. The network-manager default makes its own instance and releases it
 * when the container disposes it. The box-store and translator defaults hand out the global
 * instances and throw StateError when none exists. The backend-client default always throws.
 */
#include "core/service_providers.h"

#include "core/startup/backend_config.h"
#include "platform/boxes/box_helper.h"
#include "platform/core/exception.h"

#include <QNetworkAccessManager>

namespace korvanta {

using platform::state::Provider;
using platform::state::Ref;

const Provider<QNetworkAccessManager*> networkManagerProvider([](Ref& ref) {
    auto* manager = new QNetworkAccessManager;
    // deleteLater defers the deletion to the event loop, so code still holding the pointer during
    // the current turn does not see it freed.
    ref.onDispose([manager] { manager->deleteLater(); });
    return manager;
});

const Provider<platform::boxes::BoxStore*> boxStoreProvider([](Ref&) {
    platform::boxes::BoxStore* store = platform::boxes::BoxHelper::store();
    if (!store) {
        throw StateError(QStringLiteral("The box store is not set up"));
    }
    return store;
});

const Provider<platform::i18n::Translator*> translatorProvider([](Ref&) {
    platform::i18n::Translator* translator = platform::i18n::Translator::current();
    if (!translator) {
        throw StateError(QStringLiteral("The translation layer is not set up"));
    }
    return translator;
});

// The explicit return type lets a body that only calls a [[noreturn]] function serve as a factory
// of SupabaseClient*.
const Provider<platform::supabase::SupabaseClient*> supabaseClientProvider(
    [](Ref&) -> platform::supabase::SupabaseClient* { throwSupabaseNotInitialized(); });

const Provider<platform::config::EnvConfig> publicConfigurationProvider([](Ref&) { return builtInConfiguration(); });

void throwSupabaseNotInitialized() {
    throw Exception(QStringLiteral("Supabase is not initialized"));
}

}  // namespace korvanta
