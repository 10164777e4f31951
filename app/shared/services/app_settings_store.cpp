#include "shared/services/app_settings_store.h"

#include "core/service_providers.h"

namespace korvanta {

const platform::state::Provider<std::shared_ptr<AppSettingsStore>> appSettingsStoreProvider(
    [](platform::state::Ref& ref) {
        platform::boxes::BoxStore* store = nullptr;
        try {
            store = ref.watch(boxStoreProvider);
        } catch (...) {
            // No box store set up: the defaults, and writes that keep nothing (as BoxHelper).
        }
        return std::make_shared<AppSettingsStore>(store);
    });

}  // namespace korvanta
