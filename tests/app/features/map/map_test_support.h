// Test support for the map screen: the location plug-in and the preferences plug-in as fakes on
// a LocalMessenger (the preferences kept in a map that outlives a screen, so a restart reads what
// the last screen wrote), a road repository that answers from lists (optionally held until the
// test opens a gate), optionally the test's board-price repository, a notice-recording stand-in
// for the page's prompts, stations around Moscow, and a container wired with all of them.
#pragma once

#include "tests/support/event_wait.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_road_repository.h"
#include "tests/app/shared/repositories/stations/fake_backend.h"

#include "core/channels/device_location.h"
#include "core/channels/preferences_store.h"
#include "core/service_providers.h"
#include "features/map/presentation/providers/map_stations_provider.h"
#include "features/map/presentation/providers/map_tile_providers.h"
#include "features/map/presentation/state/map_screen_state.h"
#include "features/road/data/road_repository.h"
#include "shared/providers/bundled_stations_provider.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/providers/user_location_provider.h"
#include "shared/repositories/business_repository.h"
#include "shared/repositories/station_repository.h"
#include "runtime/event_channel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace korvanta::testing {

// Turns the event loop until the condition holds (or a generous limit passes, then fails).
inline bool waitUntil(const std::function<bool()>& condition, int limitMs = test::kEventWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // deleteLater from a click sent outside any event loop waits for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

class RecordingPrompts : public MapScreenPrompts {
public:
    Task<bool> showLocationOnboardingSheet() override {
        sheets.append(QStringLiteral("onboarding"));
        co_return acceptSheet;
    }
    Task<bool> showLocationFeatureDialog() override {
        sheets.append(QStringLiteral("feature"));
        co_return acceptDialog;
    }
    void showNotice(const QString& text, int, const QString& actionLabel, std::function<void()> action) override {
        notices.append(text);
        lastAction = std::move(action);
        lastActionLabel = actionLabel;
    }
    QStringList sheets;
    QStringList notices;
    bool acceptSheet = false;
    bool acceptDialog = false;
    std::function<void()> lastAction;
    QString lastActionLabel;
};

inline FuelStation mapStation(const QString& id, double latitude, double longitude, const QString& brand = {}) {
    FuelStation s(id, QStringLiteral("АЗС ") + id, latitude, longitude, DateTime::utc(2025, 1, 1));
    if (!brand.isEmpty()) s.brand = brand;
    return s;
}

// Three stations in one cell near the Kremlin, two apart in the north and south.
inline QList<FuelStation> moscowStations() {
    return {mapStation("k1", 55.7510, 37.6110, "Лукойл"), mapStation("k2", 55.7530, 37.6150, "Роснефть"),
            mapStation("k3", 55.7540, 37.6190, "Shell"), mapStation("n1", 55.9000, 37.5000, "Газпром"),
            mapStation("s1", 55.6000, 37.7000, "Татнефть")};
}

class MapFixture {
public:
    MapFixture()
        : location(&messenger, DeviceLocation::kChannelName),
          positions(&messenger, DeviceLocation::kPositionsChannelName),
          preferences(&messenger, PreferencesStore::kChannelName),
          road(std::make_shared<FakeRoadRepository>()) {
        runtime::StreamHandler handler;
        handler.onListen = [this](const QVariant&, std::shared_ptr<runtime::EventSink> sink)
            -> std::optional<runtime::MethodResponse> {
            positionSink = sink;
            if (fix) sink->success(*fix);
            return std::nullopt;
        };
        positions.setStreamHandler(std::move(handler));
        location.answer = [this](const runtime::MethodCall& call, const runtime::MethodResult& result) {
            if (call.method == QLatin1String("checkPermission")) result.success(permission);
            else if (call.method == QLatin1String("requestPermission")) result.success(requested);
            else if (call.method == QLatin1String("isLocationServiceEnabled")) result.success(serviceOn);
            else result.success(false);
        };
        preferences.answer = [this](const runtime::MethodCall& call, const runtime::MethodResult& result) {
            const QString key = call.arguments.toMap().value(QStringLiteral("key")).toString();
            if (call.method.startsWith(QLatin1String("get"))) {
                result.success(stored.value(key));
            } else if (call.method.startsWith(QLatin1String("set"))) {
                stored.insert(key, call.arguments.toMap().value(QStringLiteral("value")));
                result.success(true);
            } else {
                result.success(true);
            }
        };
    }

    // A fresh container (one per screen visit would share it; a restart makes a new one).
    std::unique_ptr<ProviderContainer> makeContainer(bool signedIn = false) {
        if (signedIn && !backend) {
            backend = std::make_unique<FakeBackend>();
            backend->start(QStringLiteral("driver-1"));
        }
        std::vector<platform::state::Override> overrides{
            deviceLocationProvider.overrideWithValue(std::make_shared<const DeviceLocation>(&messenger)),
            mapPreferencesStoreProvider.overrideWithValue(std::make_shared<const PreferencesStore>(&messenger)),
            mapTileLoaderProvider.overrideWithValue(static_cast<platform::tilemap::TileLoader*>(nullptr)),
            bundledStationsServiceProvider.overrideWithValue(shipped),
            activeOfflineRegionProvider.overrideWithValue(std::optional<OfflineRegionDefinition>()),
            roadRepositoryProvider.overrideWithValue(std::static_pointer_cast<RoadRepository>(road)),
        };
        // The feed itself over the test's repository, else its answer fixed to `stations`.
        if (stationRepository) {
            overrides.push_back(stationRepositoryProvider.overrideWithValue(stationRepository));
        } else {
            overrides.push_back(mapStationsProvider.overrideWithValue(stations));
        }
        if (business) overrides.push_back(businessRepositoryProvider.overrideWithValue(business));
        if (signedIn) {
            overrides.push_back(supabaseClientProvider.overrideWithValue(backend->client.get()));
        }
        if (locationTimeLimit) {
            overrides.push_back(userLocationProvider.overrideWith([limit = *locationTimeLimit](platform::state::Ref& ref) {
                return std::make_unique<UserLocationNotifier>(ref, limit);
            }));
        }
        return std::make_unique<ProviderContainer>(std::move(overrides));
    }

    QStringList locationMethods() const { return location.calledMethods(); }

    runtime::LocalMessenger messenger;
    FakeChannel location;
    runtime::EventChannel positions;
    FakeChannel preferences;
    std::shared_ptr<runtime::EventSink> positionSink;
    QString permission = QStringLiteral("whileInUse");
    QString requested = QStringLiteral("whileInUse");
    bool serviceOn = true;
    // The wait for a fix, shortened where a test lets it run out (none: the app's own limit).
    std::optional<std::chrono::milliseconds> locationTimeLimit;
    std::optional<QVariantMap> fix = QVariantMap{{"latitude", 55.7522}, {"longitude", 37.6156}, {"accuracy", 25.0}};
    QVariantMap stored;  // the preferences
    QList<FuelStation> stations = moscowStations();
    // With a repository, the real feed runs over it and over `shipped` (none: no shipped stations).
    std::shared_ptr<StationRepository> stationRepository;
    BundledStationsService* shipped = nullptr;
    std::shared_ptr<FakeRoadRepository> road;
    // The board prices' repository (none: the run's own, empty without a backend).
    std::shared_ptr<BusinessRepository> business;
    std::unique_ptr<FakeBackend> backend;
};

}  // namespace korvanta::testing
