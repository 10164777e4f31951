// AppServices: the composition root's product. It builds the process-wide services once (the
// network manager, the box store, the translation layer) and the provider container that
// hands them out; the backend client is made later by start-up, handed over with
// setSupabaseClient() and served by supabaseClientProvider (SupabaseService reads the same). One instance per run, owned by the application object; tests build their
// own (or a bare ProviderContainer with fakes).
#pragma once

#include "platform/boxes/box_store.h"
#include "platform/config/env_config.h"
#include "platform/i18n/locale_storage.h"
#include "platform/i18n/translator.h"
#include "platform/state/override.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace korvanta::platform::supabase {
class SupabaseClient;
}

namespace korvanta {

class AppServices : public QObject {
    Q_OBJECT

public:
    // `boxDirectory`: where the boxes live (the application's documents-like data folder).
    // `localeStorage`: where the translation layer keeps the chosen locale (null: the
    // preferences store). `overrides` join the services' own overrides in the container.
    explicit AppServices(QString boxDirectory,
                         std::shared_ptr<platform::i18n::LocaleStorage> localeStorage = nullptr,
                         std::vector<platform::state::Override> overrides = {},
                         QObject* parent = nullptr);
    // Disposes the container first (its providers' work is cancelled), then the backend client
    // (it uses the network manager), then the services.
    ~AppServices() override;

    QNetworkAccessManager& networkManager() const { return *networkManager_; }
    platform::boxes::BoxStore& boxStore() const { return *boxStore_; }
    platform::i18n::Translator& translator() const { return *translator_; }
    platform::state::ProviderContainer& container() const { return *container_; }

    // The backend client start-up made (null before). Setting it rebuilds whatever watched
    // supabaseClientProvider without one.
    platform::supabase::SupabaseClient* supabaseClient() const { return supabaseClient_; }
    void setSupabaseClient(platform::supabase::SupabaseClient* client);

    // The configuration start-up read; publicConfigurationProvider serves it from then on (the
    // built-in asset alone before).
    void setConfiguration(platform::config::EnvConfig configuration);

    // The application's data folder (QStandardPaths::AppDataLocation).
    static QString defaultBoxDirectory();

private:
    std::unique_ptr<QNetworkAccessManager> networkManager_;
    std::unique_ptr<platform::boxes::BoxStore> boxStore_;
    std::unique_ptr<platform::i18n::Translator> translator_;
    platform::supabase::SupabaseClient* supabaseClient_ = nullptr;
    std::optional<platform::config::EnvConfig> configuration_;
    std::unique_ptr<platform::state::ProviderContainer> container_;
};

}  // namespace korvanta
