#include "shared/repositories/business_repository.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonValue>

#include <exception>

namespace korvanta {

using platform::supabase::OrderedJsonObject;
using platform::supabase::SupabaseClient;

BusinessRepository::BusinessRepository(BackendSession session) : session_(session) {}

BusinessRepository::~BusinessRepository() = default;

Task<QList<QJsonObject>> BusinessRepository::getPublicBoardPrices() {
    try {
        // Built before the await: GCC 12 cannot keep an initializer list inside one.
        OrderedJsonObject params{{QStringLiteral("p_limit"), kBoardPricesLimit}};
        const QJsonValue reply =
            co_await session_.client().rpc(QStringLiteral("rpc_public_board_prices"), std::move(params));
        if (!reply.isArray()) {
            throw FormatException(QStringLiteral("The reply of rpc_public_board_prices is not a list"));
        }
        QList<QJsonObject> rows;
        for (const QJsonValue& row : reply.toArray()) {
            if (!row.isObject()) {
                throw FormatException(QStringLiteral("A board price row is not an object"));
            }
            rows.append(row.toObject());
        }
        co_return rows;
    } catch (...) {
        AppLogger::error(QStringLiteral("getPublicBoardPrices failed"), std::current_exception());
    }
    co_return QList<QJsonObject>();
}

const Provider<std::shared_ptr<BusinessRepository>> businessRepositoryProvider([](Ref& ref) {
    return std::make_shared<BusinessRepository>(ref.watch(backendSessionProvider));
});

}  // namespace korvanta
