// The gateway: one HTTP + WebSocket listener on the configured address that checks the API key
// and hands each request to its service (auth, rest, storage, functions, realtime).
#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "backend/gateway/caller.h"
#include "backend/gateway/catalog_store.h"
#include "backend/gateway/gateway_config.h"
#include "backend/gateway/http_server.h"

namespace korvanta::gateway {

class AuthService;
class DbPool;
class FunctionsService;
class PgListener;
class RealtimeHub;
class RestService;
class StorageService;

class Gateway : public QObject {
    Q_OBJECT
public:
    explicit Gateway(GatewayConfig config, QObject* parent = nullptr);
    ~Gateway() override;

    // Reads the catalogue and starts listening; answers false with a reason.
    bool start(QString* error);
    quint16 port() const { return port_; }

private:
    // Runs on the HTTP threads, several at once: it and the services' handle() touch only
    // state that is immutable or guarded (tokens, catalogue, pool, per-caller counts).
    void route(HttpRequest request, ReplyHandle reply);
    // On the HTTP threads, for a request with a body before the body is read: the refusal its
    // key (or, for an upload, its caller) already decides.
    std::optional<HttpReply> checkHead(const HttpRequest& request) const;
    // The API key's refusal (missing or invalid), for requests outside public objects.
    static std::optional<HttpReply> keyRefusal(const CallerCheck& check);
    // The connection places that fit within the descriptors this process may open.
    int fitConnectionPlaces(const HttpLimits& limits) const;
    void reloadCatalog();

    GatewayConfig config_;
    CallerResolver resolver_;
    CatalogStore catalog_;
    std::unique_ptr<DbPool> pool_;
    std::unique_ptr<DbPool> realtimePool_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<RestService> rest_;
    std::unique_ptr<StorageService> storage_;
    std::unique_ptr<FunctionsService> functions_;
    std::unique_ptr<RealtimeHub> realtime_;
    std::unique_ptr<PgListener> listener_;
    std::unique_ptr<HttpServer> server_;
    quint16 port_ = 0;
};

}  // namespace korvanta::gateway
