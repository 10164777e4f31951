// BusinessRepository: the prices that stations publish on their price boards, read through the
// backend procedure "rpc_public_board_prices". The station list sheet turns the rows into offers.
#pragma once


#include "platform/async/task.h"
#include "platform/state/state.h"
#include "shared/repositories/backend_repository.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <memory>

namespace korvanta {


class BusinessRepository : public BackendRepository {
public:
    static constexpr int kBoardPricesLimit = 24;

    // `session` may have no client (the backend was never initialised): the prices are then empty.
    explicit BusinessRepository(BackendSession session);
    virtual ~BusinessRepository();

    // The price rows, unchanged (station_id, fuel_type, price, brand, station_name, ...). A
    // failure (the backend, a reply that is not a list of objects) is logged and thrown on, so
    // the caller can tell a board without prices from a read to try again. Without a client
    // the prices are empty.
    virtual Task<QList<QJsonObject>> getPublicBoardPrices();

protected:
    // For test doubles that answer every call themselves.
    BusinessRepository() = default;
};

// The one repository of the run, over the process-wide backend client.
extern const Provider<std::shared_ptr<BusinessRepository>> businessRepositoryProvider;

}  // namespace korvanta
