#include "features/map/data/station_status_confirmation.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonObject>
#include <QPointer>

namespace korvanta {

namespace {

Task<QVariantMap> confirmThroughBackend(QPointer<platform::supabase::SupabaseClient> client, QString stationId) {
    try {
        if (client == nullptr) {
            throwSupabaseNotInitialized();
        }
        platform::supabase::OrderedJsonObject params;
        params.insert(QStringLiteral("p_station_id"), stationId);
        const QJsonValue reply = co_await client->rpc(QStringLiteral("confirm_station_status"), std::move(params));
        if (!reply.isObject()) {
            throw FormatException(QStringLiteral("The reply of confirm_station_status is not a map"));
        }
        co_return reply.toObject().toVariantMap();
    } catch (...) {
        AppLogger::error(QStringLiteral("confirmStationStatus failed"), std::current_exception());
        throw;
    }
}

}  // namespace

const Provider<ConfirmStationStatusFn> confirmStationStatusProvider([](Ref& ref) -> ConfirmStationStatusFn {
    QPointer<platform::supabase::SupabaseClient> client = watchSupabaseClientOrNull(ref);
    return [client](QString stationId) { return confirmThroughBackend(client, std::move(stationId)); };
});

const Provider<StationPriceForYouFactory> stationPriceForYouFactoryProvider([](Ref&) -> StationPriceForYouFactory {
    return [](ProviderContainer&, QString, QString, bool) -> QWidget* { return nullptr; };
});

}  // namespace korvanta
