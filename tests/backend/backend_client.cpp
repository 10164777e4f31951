/*
 * Reads the local backend's settings from a KEY=VALUE env file and drives that backend over HTTP
 * and WebSocket for tests. Every call blocks by running a nested Qt event loop until the reply or
 * frame arrives. BackendEnv feeds BackendClient, whose request method serves get, post and signIn.
 * signIn chains a post to the code-sending function, codeFromOutbox, and a post to the verify
 * endpoint. RealtimeProbe opens its socket in the constructor and records every text frame into
 * frames_; waitFor scans those frames while spinning the event loop so new ones keep arriving.
 */
#include "tests/backend/backend_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace korvanta::testing {

namespace {

// Runs a private event loop for ms milliseconds, so queued network signals (such as
// RealtimeProbe's frame handler) are delivered while the caller waits.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

// Answers nothing when the variable is unset or empty; otherwise answers whatever fromFile makes
// of the named file.
std::optional<BackendEnv> BackendEnv::load() {
    const QString path = qEnvironmentVariable("KORVANTA_BACKEND_ENV");
    if (path.isEmpty()) return std::nullopt;
    return fromFile(path);
}

std::optional<BackendEnv> BackendEnv::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    BackendEnv env;
    // Each line is split at its first '='. A line with no '=', or one starting with it (eq is -1
    // or 0), is skipped. Keys and values are trimmed, so "PGPORT = 5432\r" gives key PGPORT and
    // value 5432. Unknown keys are ignored, and a repeated key keeps its last value.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "SUPABASE_URL") env.url = QString::fromUtf8(value);
        if (key == "SUPABASE_ANON_KEY") env.anonKey = value;
        if (key == "JWT_SECRET") env.jwtSecret = value;
        if (key == "OUTBOX_DIR") env.outboxDir = QString::fromUtf8(value);
        if (key == "PGHOST") env.pgHost = value;
        if (key == "PGPORT") env.pgPort = value;
        if (key == "PGDATABASE") env.pgDatabase = value;
    }
    // Only the URL and the anon key are required; jwtSecret, outboxDir and the database fields may
    // stay empty.
    if (env.url.isEmpty() || env.anonKey.isEmpty()) return std::nullopt;
    return env;
}

QByteArray BackendEnv::gatewayConnInfo() const {
    // Without a host or a port no string is built, and the empty result tells callers there is no
    // database to reach.
    if (pgHost.isEmpty() || pgPort.isEmpty()) return {};
    // Wraps a value in single quotes. Backslashes are doubled first, so the backslashes added
    // before quotes are not doubled again: a'b becomes 'a\'b'.
    auto quoted = [](QByteArray v) { return "'" + v.replace('\\', "\\\\").replace('\'', "\\'") + "'"; };
    // The database name falls back to korvanta, and the role is always korvanta_gateway, giving
    // for example host='h' port='p' dbname='korvanta' user=korvanta_gateway.
    return "host=" + quoted(pgHost) + " port=" + quoted(pgPort) + " dbname=" +
           quoted(pgDatabase.isEmpty() ? QByteArray("korvanta") : pgDatabase) + " user=korvanta_gateway";
}

// Compares header names case-insensitively and answers the first match; a missing header answers
// an empty array.
QByteArray HttpResult::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.toLower() == name.toLower()) return h.second;
    }
    return {};
}

// True only when the body parses as a JSON document with no parse error.
bool HttpResult::isJson() const {
    QJsonParseError err{};
    QJsonDocument::fromJson(body, &err);
    return err.error == QJsonParseError::NoError;
}

HttpResult BackendClient::request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                  const QByteArray& token, const QList<QPair<QByteArray, QByteArray>>& headers,
                                  bool withApiKey) {
    // The path and query are appended to the base URL as text; TolerantMode accepts characters
    // that are not percent-encoded.
    QNetworkRequest req(QUrl(env_.url + pathAndQuery, QUrl::TolerantMode));
    // A transfer that stays idle for 15 s is aborted. finished then fires and the status reads 0,
    // so the loop below cannot wait forever.
    req.setTransferTimeout(15000);
    if (withApiKey) req.setRawHeader("apikey", env_.anonKey);
    // Authorization always carries a bearer token: the caller's, or else the anon key. The
    // caller's headers are set after it, so one with the same name replaces these defaults.
    req.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? env_.anonKey : token));
    if (!body.isEmpty()) req.setRawHeader("Content-Type", "application/json");
    for (const auto& h : headers) req.setRawHeader(h.first, h.second);
    // HEAD and GET use their own calls; every other method, POST included, goes through
    // sendCustomRequest with the body.
    QNetworkReply* reply = method == "HEAD" ? nam_.head(req)
                           : method == "GET" ? nam_.get(req)
                                             : nam_.sendCustomRequest(req, method, body);
    // Blocks until the reply finishes, whether it succeeded, failed or timed out.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult r;
    // The status attribute is absent when no HTTP answer came, and toInt then gives 0, which
    // callers treat as "no reply".
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    for (const auto& h : reply->rawHeaderPairs()) r.headers.append(h);
    // The reply is freed on a later event-loop turn, after its status, body and headers have been
    // copied out.
    reply->deleteLater();
    return r;
}

HttpResult BackendClient::post(const QString& path, const QJsonValue& body, const QByteArray& token,
                               const QList<QPair<QByteArray, QByteArray>>& headers) {
    // Arrays and objects are sent compact. Any other JSON value goes out as an empty object,
    // because toObject answers an empty one for it.
    const QByteArray bytes = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    return request("POST", path, bytes, token, headers);
}

QString BackendClient::uniqueEmail(const QString& prefix) {
    // Appends a random 64-bit number in hex, so each call gives a different
    // prefix-<hex>@example.com address.
    return QStringLiteral("%1-%2@example.com").arg(prefix).arg(QRandomGenerator::global()->generate64(), 0, 16);
}

QString BackendClient::codeFromOutbox(const QString& email) const {
    // The outbox holds one <email>.txt per address.
    QFile file(QDir(env_.outboxDir).filePath(email + QStringLiteral(".txt")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Compiled once; matches a standalone run of exactly eight digits, and the first such run in
    // the file is answered. An unreadable file or no match answers an empty string.
    static const QRegularExpression re(QStringLiteral("\\b(\\d{8})\\b"));
    return re.match(QString::fromUtf8(file.readAll())).captured(1);
}

Session BackendClient::signIn(const QString& email) {
    Session s;
    const HttpResult sent = post(QStringLiteral("/functions/v1/send-email-otp"),
                                 QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("preferred_locale"), QStringLiteral("ru")}});
    // A code request that is not answered with 200 gives an empty Session, with not even the email
    // set.
    if (sent.status != 200) return s;
    const QString code = codeFromOutbox(email);
    const HttpResult verified = post(QStringLiteral("/auth/v1/verify"),
                                     QJsonObject{{QStringLiteral("email"), email},
                                                 {QStringLiteral("token"), code},
                                                 {QStringLiteral("type"), QStringLiteral("email")}});
    // A failed verify leaves the tokens and the user id empty but still sets email, so callers
    // check accessToken to detect the failure.
    const QJsonObject o = verified.object();
    s.accessToken = o.value(QLatin1String("access_token")).toString().toUtf8();
    s.refreshToken = o.value(QLatin1String("refresh_token")).toString().toUtf8();
    s.userId = o.value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString();
    s.email = email;
    return s;
}

RealtimeProbe::RealtimeProbe(const BackendEnv& env) {
    QString url = env.url;
    // Replaces every "http" in the URL with "ws", which also turns https into wss.
    url.replace(QLatin1String("http"), QLatin1String("ws"));
    // Every text frame is parsed and appended in arrival order; a frame that is not a JSON object
    // is stored as an empty object.
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
        frames_.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    QEventLoop loop;
    QObject::connect(&socket_, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket_, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    // The wait ends at the first of connected, disconnected or 10 s.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    socket_.open(QUrl(url + QStringLiteral("/realtime/v1/websocket?apikey=") + QString::fromUtf8(env.anonKey) +
                      QStringLiteral("&vsn=1.0.0")));
    loop.exec();
    // Reflects the socket's state when the wait ended, so a timeout or a drop leaves connected_
    // false.
    connected_ = socket_.state() == QAbstractSocket::ConnectedState;
}

void RealtimeProbe::push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref,
                         const QString& joinRef) {
    QJsonObject frame{{QStringLiteral("topic"), topic},
                      {QStringLiteral("event"), event},
                      {QStringLiteral("payload"), payload},
                      {QStringLiteral("ref"), ref}};
    // join_ref is sent only when a non-empty one is given.
    if (!joinRef.isEmpty()) frame.insert(QStringLiteral("join_ref"), joinRef);
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// checked counts the frames already tested, so each frame reaches match once, in arrival order.
// The deadline is checked only after a scan, so frames already recorded are tested even with
// timeoutMs 0. Between scans, spin(10) lets newly received frames be appended.
std::optional<QJsonObject> RealtimeProbe::waitFor(const std::function<bool(const QJsonObject&)>& match, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    qsizetype checked = 0;
    for (;;) {
        for (; checked < frames_.size(); ++checked) {
            if (match(frames_[checked])) return frames_[checked];
        }
        if (deadline.hasExpired()) return std::nullopt;
        spin(10);
    }
}

}  // namespace korvanta::testing
