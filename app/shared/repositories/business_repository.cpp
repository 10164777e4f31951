#include "shared/repositories/business_repository.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/log/app_logger.h"
#include "platform/supabase/ordered_json.h"
#include "platform/supabase/supabase_client.h"
#include "shared/repositories/reply_rows.h"

#include <QJsonArray>
#include <QJsonValue>

#include <exception>

namespace korvanta {

using platform::supabase::OrderedJsonObject;

BusinessRepository::BusinessRepository(BackendSession session) : BackendRepository(session) {}

BusinessRepository::~BusinessRepository() = default;

Task<QList<QJsonObject>> BusinessRepository::getPublicBoardPrices() {
    // A run without a backend has no prices, and no read that a later try could mend.
    if (!session().hasClient()) co_return QList<QJsonObject>();
    try {
        // Built before the await: GCC 12 cannot keep an initializer list inside one.
        OrderedJsonObject params{{QStringLiteral("p_limit"), kBoardPricesLimit}};
        co_return co_await rpcObjectRows(session(), QStringLiteral("rpc_public_board_prices"), std::move(params),
                                         QStringLiteral("A board price row is not an object"));
    } catch (...) {
        AppLogger::error(QStringLiteral("getPublicBoardPrices failed"), std::current_exception());
        throw;
    }
}

const Provider<std::shared_ptr<BusinessRepository>> businessRepositoryProvider([](Ref& ref) {
    return std::make_shared<BusinessRepository>(ref.watch(backendSessionProvider));
});

}  // namespace korvanta
