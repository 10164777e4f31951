#include "backend/gateway/gateway.h"

#include <QDebug>
#include <QDir>
#include <QHostAddress>
#include <QWebSocket>

#include "backend/gateway/api_error.h"
#include "backend/gateway/auth_service.h"
#include "backend/gateway/db_pool.h"
#include "backend/gateway/descriptor_budget.h"
#include "backend/gateway/functions_service.h"
#include "backend/gateway/pg_listener.h"
#include "backend/gateway/realtime_hub.h"
#include "backend/gateway/rest_service.h"
#include "backend/gateway/storage_service.h"

namespace korvanta::gateway {

Gateway::Gateway(GatewayConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), resolver_(config_.jwtSecret) {
    pool_ = std::make_unique<DbPool>(config_.dbConnInfo, config_.dbPoolSize, config_.statementTimeoutMs);
    auth_ = std::make_unique<AuthService>(config_, *pool_);
    RestLimits restLimits;
    restLimits.maxRows = config_.maxRows;
    restLimits.readTimeoutMs = config_.readStatementTimeoutMs;
    restLimits.callerConcurrency = config_.callerConcurrency;
    // A quarter of the pool for pattern filters: plain reads keep the rest.
    restLimits.patternConcurrency = qMax(2, config_.dbPoolSize / 4);
    restLimits.patternWaitingPerCaller = config_.patternWaitingPerCaller;
    restLimits.rowsPerUserPerMinute = config_.rowsPerUserPerMinute;
    rest_ = std::make_unique<RestService>(*pool_, catalog_, restLimits);
    storage_ = std::make_unique<StorageService>(config_, *pool_);
    functions_ = std::make_unique<FunctionsService>(config_, *pool_);
    // Change events have connections of their own: REST requests never wait behind them.
    // They are named, so that they can be told apart in pg_stat_activity.
    realtimePool_ = std::make_unique<DbPool>(config_.dbConnInfo + " application_name=korvanta_realtime",
                                             RealtimeHub::kConnections, config_.statementTimeoutMs);
    RealtimeLimits realtimeLimits;
    realtimeLimits.channelsPerSocket = config_.realtimeChannelsPerSocket;
    realtimeLimits.socketsPerClient = config_.realtimeSocketsPerClient;
    realtimeLimits.channelsPerUser = config_.realtimeChannelsPerUser;
    realtimeLimits.socketsPerUser = config_.realtimeSocketsPerUser;
    realtimeLimits.socketUnsentBytes = config_.realtimeSocketUnsentBytes;
    realtimeLimits.totalUnsentBytes = config_.realtimeUnsentBytes;
    realtimeLimits.queueBytes = config_.realtimeQueueBytes;
    realtimeLimits.subscriptions = config_.realtimeSubscriptions;
    realtime_ = std::make_unique<RealtimeHub>(resolver_, catalog_, *realtimePool_, realtimeLimits);
    listener_ = std::make_unique<PgListener>(config_.dbConnInfo + " application_name=korvanta_listener", QStringList{QStringLiteral("realtime"), QStringLiteral("pgrst")});
    connect(listener_.get(), &PgListener::notified, this, [this](const QString& channel, const QByteArray& payload) {
        if (channel == QLatin1String("realtime")) {
            realtime_->onChange(payload);
        } else if (channel == QLatin1String("pgrst") && payload.trimmed() == "reload schema") {
            reloadCatalog();
        }
    });
    HttpLimits limits;
    limits.bodyLimit = config_.bodyLimitBytes;
    limits.storageBodyLimit = config_.storageBodyLimitBytes;
    limits.threads = config_.effectiveHttpThreads();
    limits.connectionsPerClient = config_.connectionsPerClient;
    limits.maxConnections = fitConnectionPlaces(limits);
    // One upload of the largest size always fits.
    limits.bodyBytesPerClient = qMax(config_.bodyBytesPerClient, config_.storageBodyLimitBytes);
    limits.unsentBytesPerClient = config_.unsentBytesPerClient;
    // One upload of the largest size fits here too.
    limits.bodyBytesTotal = qMax(config_.bodyBytesTotal, config_.storageBodyLimitBytes);
    // route() runs on the HTTP threads, several at once; the WebSockets come to this thread.
    server_ = std::make_unique<HttpServer>(
        limits, [this](HttpRequest r, ReplyHandle h) { route(std::move(r), h); },
        [this](std::unique_ptr<QWebSocket> socket) { realtime_->addSocket(std::move(socket)); });
    server_->setHeadCheck([this](const HttpRequest& r) { return checkHead(r); });
}

int Gateway::fitConnectionPlaces(const HttpLimits& limits) const {
    // Every connection and every file a reply is sent from takes a descriptor: the places are
    // what the limit on open files leaves once everything else has its own.
    DescriptorReserve reserve;
    // The REST pool, the realtime hub's and the listening connection.
    const int sessions = config_.dbPoolSize + RealtimeHub::kConnections + 1;
    reserve.databaseConnections = sessions;
    // The HTTP threads, the accepting one, the database workers' and the main one wake each other
    // through a descriptor of their own.
    reserve.threads = limits.threads + sessions + 2;
    // Each database worker writes (an upload, the outbox) or opens (a download) a file or two.
    reserve.files = 2 * sessions;
    reserve.credit = limits.maxConnections / 64 + 4;
    const OpenFilesLimit files = openFilesLimit();
    const int places = files.soft < 0 ? limits.maxConnections : connectionPlacesWithin(files.soft, reserve, limits.maxConnections);
    qInfo().noquote() << QStringLiteral("connection places: %1 of %2, within %3 open files (%4 kept for the database, threads and files)")
                             .arg(places)
                             .arg(limits.maxConnections)
                             .arg(files.soft)
                             .arg(reserve.total());
    return places;
}

Gateway::~Gateway() {
    // Stop taking work, then let running statements finish before the services go away. The HTTP
    // threads' reply contexts outlive the pools: a statement finishing late still finds them.
    server_->stop();
    listener_.reset();
    realtimePool_.reset();
    pool_.reset();
    server_.reset();
}

bool Gateway::start(QString* error) {
    try {
        pool_->runNow([this](DbConnection& conn) { catalog_.reload(conn); });
    } catch (const std::exception& e) {
        *error = QStringLiteral("cannot read the database catalogue: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    QDir().mkpath(config_.outboxDir());
    QDir().mkpath(config_.storageDir());
    listener_->start();
    port_ = server_->listenOn(QHostAddress(config_.host), config_.port);
    if (port_ == 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(config_.host).arg(config_.port);
        return false;
    }
    return true;
}

void Gateway::reloadCatalog() {
    CatalogStore* store = &catalog_;
    pool_->submit<bool>(
        this,
        [store](DbConnection& conn) {
            try {
                store->reload(conn);
                return true;
            } catch (const std::exception& e) {
                conn.rollbackQuietly();
                qWarning().noquote() << "catalogue reload failed:" << e.what();
                return false;
            }
        },
        [](bool ok) {
            if (ok) qInfo() << "catalogue reloaded";
        });
}

std::optional<HttpReply> Gateway::keyRefusal(const CallerCheck& check) {
    if (check.problem == CallerCheck::Problem::NoApiKey) {
        return replies::gateway(401, QStringLiteral("No API key found in request"),
                                QStringLiteral("No `apikey` request header or url param was found."));
    }
    if (check.problem == CallerCheck::Problem::BadApiKey) {
        return replies::gateway(401, QStringLiteral("Invalid API key"),
                                QStringLiteral("Double check your Supabase `anon` or `service_role` API key."));
    }
    return std::nullopt;
}

std::optional<HttpReply> Gateway::checkHead(const HttpRequest& request) const {
    const QString& path = request.path;
    const bool publicObject = path.startsWith(QLatin1String("/storage/v1/object/public/")) &&
                              (request.method == "GET" || request.method == "HEAD");
    // /health and unknown routes read no body worth keeping; they are answered after it.
    if (publicObject || !(path.startsWith(QLatin1String("/auth/v1/")) || path.startsWith(QLatin1String("/rest/v1/")) ||
                          path.startsWith(QLatin1String("/storage/v1/")) || path.startsWith(QLatin1String("/functions/v1/")))) {
        return std::nullopt;
    }
    const CallerCheck check = resolver_.resolve(request);
    if (std::optional<HttpReply> refusal = keyRefusal(check)) return refusal;
    if (path.startsWith(QLatin1String("/storage/v1/"))) return StorageService::refuseFromHead(request, check);
    return std::nullopt;
}

void Gateway::route(HttpRequest request, ReplyHandle reply) {
    const QString& path = request.path;
    if (path == QLatin1String("/health") || path == QLatin1String("/")) {
        reply.send(HttpReply::json(200, {{QStringLiteral("ok"), true}}));
        return;
    }
    auto under = [&path](const char* prefix) {
        const QLatin1String p(prefix);
        return path == p || path.startsWith(p + QLatin1Char('/'));
    };
    // Public objects are addressed without a key, like the hosted service's public URLs.
    const bool publicObject = path.startsWith(QLatin1String("/storage/v1/object/public/")) &&
                              (request.method == "GET" || request.method == "HEAD");
    const bool known = under("/auth/v1") || under("/rest/v1") || under("/storage/v1") || under("/functions/v1") ||
                       under("/realtime/v1");
    if (!known) {
        reply.send(replies::gateway(404, QStringLiteral("no Route matched with those values")));
        return;
    }
    const CallerCheck check = resolver_.resolve(request);
    if (!publicObject) {
        if (const std::optional<HttpReply> refusal = keyRefusal(check)) {
            reply.send(*refusal);
            return;
        }
    }
    if (under("/auth/v1")) {
        auth_->handle(request, check, reply);
    } else if (under("/rest/v1")) {
        rest_->handle(request, check, reply);
    } else if (under("/storage/v1")) {
        storage_->handle(request, check, reply);
    } else if (under("/functions/v1")) {
        functions_->handle(request, check, reply);
    } else {
        reply.send(replies::gateway(400, QStringLiteral("The realtime endpoint needs a WebSocket upgrade")));
    }
}

}  // namespace korvanta::gateway
