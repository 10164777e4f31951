// Stand-ins for the road screens' edges: a repository that counts its look-ups, a permissions
// service holding the trusted contacts, a platform that records the links it is asked to open,
// and a location plug-in answering one fix or a refusal. `RoadTestBench` puts them all into
// one container.
#pragma once

#include "features/road/data/road_repository.h"
#include "features/road/presentation/services/road_platform.h"
#include "platform/async/wait_for.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"
#include "platform/state/state.h"
#include "runtime/event_channel.h"
#include "shared/providers/user_location_provider.h"
#include "shared/services/app_permissions_service.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_app_permissions.h"
#include "tests/support/fake_road_repository.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace korvanta::testing {

// The application's Russian texts for as long as it lives, so messages read as the user sees them.
class ScopedRussianTexts {
public:
    ScopedRussianTexts()
        : translator_(config(), std::make_shared<platform::i18n::JsonTranslationLoader>()) {
        translator_.initialize();
        platform::i18n::Translator::setCurrent(&translator_);
    }
    ~ScopedRussianTexts() { platform::i18n::Translator::setCurrent(nullptr); }

private:
    static platform::i18n::TranslatorConfig config() {
        platform::i18n::TranslatorConfig c;
        c.saveLocale = false;
        return c;
    }
    platform::i18n::Translator translator_;
};

inline RoadsidePoi samplePlace(QString id, QString kind, QString name, double meters = 500) {
    RoadsidePoi place;
    place.id = std::move(id);
    place.poiType = std::move(kind);
    place.name = std::move(name);
    place.latitude = 55.70;
    place.longitude = 37.60;
    place.distanceMeters = meters;
    return place;
}

inline PartsStore sampleStore(QString id, QString chain, QString name, std::optional<QString> address = std::nullopt) {
    PartsStore store;
    store.id = std::move(id);
    store.chainCode = std::move(chain);
    store.name = std::move(name);
    store.latitude = 55.70;
    store.longitude = 37.60;
    store.address = std::move(address);
    return store;
}

class RecordingPlatform : public RoadPlatform {
public:
    QStringList opened;
    QStringList asked;  // canOpen
    QList<std::pair<QString, QString>> shared;
    bool canOpenAnswer = false;
    bool shareAvailable = false;
    bool contactsAccess = true;
    std::function<std::optional<QString>()> pick = [] { return std::optional<QString>(); };
    std::optional<PickedContact> picked;

    Task<bool> canOpen(QString url) override {
        asked.append(url);
        co_return canOpenAnswer;
    }
    Task<bool> open(QString url) override {
        opened.append(url);
        co_return true;
    }
    Task<bool> share(QString text, QString subject) override {
        shared.append({text, subject});
        co_return shareAvailable;
    }
    Task<bool> requestContactsAccess() override { co_return contactsAccess; }
    Task<std::optional<QString>> pickContact() override { co_return pick(); }
    Task<std::optional<PickedContact>> contact(QString) override { co_return picked; }
};

// The location plug-in: "checkPermission" answers `permission`; the position stream sends
// `fix` (when set) as soon as it is listened to.
class FakeLocationPlugin {
public:
    FakeLocationPlugin()
        : methods(&messenger, DeviceLocation::kChannelName),
          positions(&messenger, DeviceLocation::kPositionsChannelName),
          location(std::make_shared<const DeviceLocation>(&messenger)) {
        runtime::StreamHandler handler;
        handler.onListen = [this](const QVariant&, std::shared_ptr<runtime::EventSink> sink)
            -> std::optional<runtime::MethodResponse> {
            if (fix) sink->success(*fix);
            sinks.append(std::move(sink));
            return std::nullopt;
        };
        positions.setStreamHandler(std::move(handler));
        methods.answer = [this](const runtime::MethodCall& call, const runtime::MethodResult& result) {
            if (call.method == QLatin1String("checkPermission") || call.method == QLatin1String("requestPermission")) {
                result.success(permission);
            } else {
                result.success(false);
            }
        };
    }
    void setFix(double lat, double lng, double accuracy) {
        fix = QVariantMap{{"latitude", lat}, {"longitude", lng}, {"accuracy", accuracy}};
        permission = QStringLiteral("whileInUse");
    }

    runtime::LocalMessenger messenger;
    FakeChannel methods;
    runtime::EventChannel positions;
    QList<std::shared_ptr<runtime::EventSink>> sinks;
    std::optional<QVariantMap> fix;
    QString permission = QStringLiteral("deniedForever");
    std::shared_ptr<const DeviceLocation> location;
};

struct RoadTestBench {
    // `locationTimeLimit`: how long the location look-up waits for a fix.
    explicit RoadTestBench(std::chrono::milliseconds locationTimeLimit = kUserLocationTimeLimit)
        : repository(std::make_shared<FakeRoadRepository>()),
          permissions(std::make_shared<FakePermissions>()),
          platform(std::make_shared<RecordingPlatform>()),
          container({
              roadRepositoryProvider.overrideWithValue(std::static_pointer_cast<RoadRepository>(repository)),
              appPermissionsServiceProvider.overrideWithValue(std::static_pointer_cast<AppPermissionsService>(permissions)),
              roadPlatformProvider.overrideWithValue(std::static_pointer_cast<RoadPlatform>(platform)),
              deviceLocationProvider.overrideWithValue(locationPlugin.location),
              userLocationProvider.overrideWith([locationTimeLimit](platform::state::Ref& ref) {
                  return std::make_unique<UserLocationNotifier>(ref, locationTimeLimit);
              }),
          }) {}

    // Runs the event loop until `done` or about two seconds of turns.
    template <class F>
    bool until(F done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return done();
    }

    FakeLocationPlugin locationPlugin;
    std::shared_ptr<FakeRoadRepository> repository;
    std::shared_ptr<FakePermissions> permissions;
    std::shared_ptr<RecordingPlatform> platform;
    ProviderContainer container;
};

}  // namespace korvanta::testing
