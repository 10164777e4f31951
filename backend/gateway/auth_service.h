// /auth/v1: code request and verification, single-use refresh tokens with reuse detection,
// sign-out by scope, and the signed-in user. Refresh tokens are stored only as hashes, codes as
// hashes beside a sealed copy that only the gateway's secret opens.
#pragma once

#include <QJsonObject>
#include <QObject>

#include "backend/gateway/caller.h"
#include "backend/gateway/gateway_config.h"
#include "backend/gateway/http_server.h"

namespace korvanta::gateway {

class DbConnection;
class DbPool;

class AuthService : public QObject {
    Q_OBJECT
public:
    AuthService(const GatewayConfig& config, DbPool& pool, QObject* parent = nullptr);

    void handle(const HttpRequest& request, const CallerCheck& check, const ReplyHandle& reply);

    static HttpReply execute(const HttpRequest& request, const CallerCheck& check, DbConnection& conn,
                             const GatewayConfig& config);

private:
    const GatewayConfig& config_;
    DbPool& pool_;
};

}  // namespace korvanta::gateway
