// /functions/v1: the two server functions the application calls. "send-email-otp" issues and
// mails a sign-in code; "loyalty-sync" checks the caller's cards (see backend/README.md).
#pragma once

#include <QObject>

#include "backend/gateway/caller.h"
#include "backend/gateway/gateway_config.h"
#include "backend/gateway/http_server.h"

namespace korvanta::gateway {

class DbConnection;
class DbPool;

class FunctionsService : public QObject {
    Q_OBJECT
public:
    FunctionsService(const GatewayConfig& config, DbPool& pool, QObject* parent = nullptr);

    void handle(const HttpRequest& request, const CallerCheck& check, const ReplyHandle& reply);
    static HttpReply execute(const HttpRequest& request, const Caller& caller, DbConnection& conn,
                             const GatewayConfig& config);

private:
    const GatewayConfig& config_;
    DbPool& pool_;
};

}  // namespace korvanta::gateway
