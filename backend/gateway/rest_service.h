// /rest/v1: table reads and writes and stored-procedure calls, translated from the PostgREST
// subset into parameterised SQL and run as the caller (role and claims), so row rules apply.
#pragma once

#include <QObject>

#include "backend/gateway/caller.h"
#include "backend/gateway/http_server.h"
#include "backend/gateway/http_types.h"

namespace korvanta::gateway {

class CatalogStore;
class DbConnection;
class DbPool;

class RestService : public QObject {
    Q_OBJECT
public:
    RestService(DbPool& pool, CatalogStore& catalog, int maxRows, QObject* parent = nullptr);

    void handle(const HttpRequest& request, const CallerCheck& check, const ReplyHandle& reply);

    // The worker side: everything from parsing to the finished reply (never throws).
    static HttpReply execute(const HttpRequest& request, const Caller& caller, DbConnection& conn,
                             CatalogStore& catalog, int maxRows);

private:
    DbPool& pool_;
    CatalogStore& catalog_;
    int maxRows_;
};

}  // namespace korvanta::gateway
