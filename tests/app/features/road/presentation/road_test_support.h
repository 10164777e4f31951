// Stand-ins for the road screens' edges: a repository that counts its look-ups, a permissions
// service holding the trusted contacts, a platform that records the links it is asked to open,
// and a location plug-in answering one fix or a refusal. `RoadTestBench` puts them all into
// one container.
#pragma once

#include "features/road/data/road_repository.h"
#include "features/road/presentation/services/road_platform.h"
#include "platform/async/wait_for.h"
#include "platform/state/state.h"
#include "runtime/event_channel.h"
#include "shared/providers/user_location_provider.h"
#include "shared/services/app_permissions_service.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_app_permissions.h"
#include "tests/support/fake_road_repository.h"
#include "tests/app/features/road/presentation/road_samples.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace korvanta::testing {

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
