/*
 * Builds the process-wide services and the provider container that hands them out, and tears them
 * down in a fixed order. The constructor creates the network manager and box store first, then the
 * translator, which it registers as current. It then appends overrides so the container serves
 * these objects. The backend client and the configuration are read through lambdas over this
 * object's fields, so setSupabaseClient() and setConfiguration() only store a value and invalidate
 * the matching provider. The destructor clears each global registration only while it still points
 * at this instance's object.
 */
#include "app_services.h"

#include "core/localization/versioned_asset_loader.h"
#include "core/service_providers.h"
#include "core/startup/backend_config.h"
#include "platform/boxes/box_helper.h"
#include "platform/supabase/supabase_client.h"
#include "shared/services/supabase_service.h"

#include <QNetworkAccessManager>
#include <QStandardPaths>

namespace korvanta {

AppServices::AppServices(QString boxDirectory,
                         std::shared_ptr<platform::i18n::LocaleStorage> localeStorage,
                         std::vector<platform::state::Override> overrides, QObject* parent)
    : QObject(parent),
      networkManager_(std::make_unique<QNetworkAccessManager>()),
      boxStore_(std::make_unique<platform::boxes::BoxStore>(std::move(boxDirectory))) {
    // A null storage falls back to the settings-backed storage, so the translator always receives
    // one.
    if (!localeStorage) {
        localeStorage = std::make_shared<platform::i18n::SettingsLocaleStorage>();
    }
    // Supported ["ru"], start and fallback "ru", look-up by language code alone, no fallback
    // translations, the chosen locale kept across runs: the translator's defaults.
    translator_ = std::make_unique<platform::i18n::Translator>(
        platform::i18n::TranslatorConfig{}, std::make_shared<VersionedAssetLoader>(),
        std::move(localeStorage));
    platform::i18n::Translator::setCurrent(translator_.get());

    // The caller's overrides stay at the front of the vector; the services' own are appended after
    // them.
    overrides.push_back(networkManagerProvider.overrideWithValue(networkManager_.get()));
    overrides.push_back(boxStoreProvider.overrideWithValue(boxStore_.get()));
    overrides.push_back(translatorProvider.overrideWithValue(translator_.get()));
    overrides.push_back(supabaseClientProvider.overrideWith(
        [this](platform::state::Ref&) -> platform::supabase::SupabaseClient* {
            // The field is read at each build: until setSupabaseClient() hands a client over,
            // building this provider throws the not-initialized failure, which
            // backendSessionProvider turns into a session without a client.
            if (!supabaseClient_) {
                throwSupabaseNotInitialized();
            }
            return supabaseClient_;
        }));
    // Before setConfiguration() is called, the built-in configuration is served.
    overrides.push_back(publicConfigurationProvider.overrideWith(
        [this](platform::state::Ref&) { return configuration_ ? *configuration_ : builtInConfiguration(); }));
    // The container is built last, once every object the overrides point at exists.
    container_ = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
    SupabaseService::setContainer(container_.get());
}

void AppServices::setSupabaseClient(platform::supabase::SupabaseClient* client) {
    // Handing over the same client again returns early, so watchers are not rebuilt.
    if (supabaseClient_ == client) {
        return;
    }
    supabaseClient_ = client;
    // Invalidation makes providers that watched supabaseClientProvider rebuild and read the new
    // field.
    container_->invalidate(supabaseClientProvider);
}

void AppServices::setConfiguration(platform::config::EnvConfig configuration) {
    configuration_ = std::move(configuration);
    // No equality check here: each call invalidates, even with an unchanged configuration.
    container_->invalidate(publicConfigurationProvider);
}

AppServices::~AppServices() {
    // A later instance that registered its own container is left in place.
    if (SupabaseService::container() == container_.get()) {
        SupabaseService::setContainer(nullptr);
    }
    // The container goes before the client and the services, so no provider runs against them
    // afterwards.
    container_.reset();
    supabaseClient_ = nullptr;
    // The backend client sends through our network manager.
    platform::supabase::SupabaseClient::disposeInstance();
    if (platform::boxes::BoxHelper::store() == boxStore_.get()) {
        platform::boxes::BoxHelper::setStore(nullptr);
    }
    if (platform::i18n::Translator::current() == translator_.get()) {
        platform::i18n::Translator::setCurrent(nullptr);
    }
}

QString AppServices::defaultBoxDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace korvanta
