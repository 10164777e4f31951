/*
 * Builds backend URLs from an encoded path and decoded query items, and sends one request per call
 * through a Qt network manager. Each reply becomes a NetworkResult, or a NetworkException when no
 * HTTP status arrived. The helpers below describe error replies: a status's reason phrase, a
 * bounded body snippet and a one-object JSON check.
 */
#include "platform/supabase/http_transport.h"

#include "platform/supabase/network_exception.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace korvanta::platform::supabase {

// Without a given manager the transport creates one and owns it. An outside manager is watched
// through a QPointer, so if it is destroyed later, send sees null and throws.
HttpTransport::HttpTransport(QUrl baseUrl, QNetworkAccessManager* manager,
                             const SupabaseOptions& options)
    : baseUrl_(std::move(baseUrl)), manager_(manager), timeout_(options.requestTimeout),
      deadline_(options.requestDeadline), maxReplyBytes_(options.maxReplyBytes) {
    if (!manager_) {
        ownManager_ = std::make_unique<QNetworkAccessManager>();
        manager_ = ownManager_.get();
    }
}

HttpTransport::~HttpTransport() = default;

// Unreserved characters are never encoded, and the exclusions keep PostgREST operator syntax
// readable: "in.(a,b)" stays as it is, while "a b&c+d" becomes "a%20b%26c%2Bd".
QByteArray HttpTransport::encodeQueryComponent(const QString& text) {
    // Besides the unreserved characters only those that carry no meaning in a query string
    // stay readable; PostgREST decodes both forms alike.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("*,():!"));
}

QByteArray HttpTransport::encodePathSegment(const QString& text) {
    return QUrl::toPercentEncoding(text);
}

QByteArray HttpTransport::encodeQuery(const QueryItems& query) {
    QByteArray text;
    for (const auto& [name, value] : query) {
        if (!text.isEmpty()) {
            text += '&';
        }
        text += encodeQueryComponent(name);
        text += '=';
        text += encodeQueryComponent(value);
    }
    return text;
}

// Joins the texts without re-encoding them; StrictMode turns a malformed result into an invalid
// QUrl instead of a corrected one.
QUrl HttpTransport::urlFor(const QByteArray& path, const QueryItems& query) const {
    QByteArray encoded = baseUrl_.toEncoded() + path;
    if (!query.isEmpty()) {
        encoded += '?';
        encoded += encodeQuery(query);
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

Task<NetworkResult> HttpTransport::send(HttpRequest request, QString service) {
    if (!manager_) {
        throw NetworkException(QStringLiteral("The network manager is gone"), service);
    }
    // Replies are always fetched from the network and never cached, and cookies are neither read
    // nor stored. A redirect comes back as its own 3xx result instead of being followed.
    QNetworkRequest networkRequest(urlFor(request.path, request.query));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                                QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                                QNetworkRequest::Manual);
    // The transfer timeout aborts a reply that stays idle for timeout_; the overall deadline and
    // the size cap are handed to awaitReply.
    networkRequest.setTransferTimeout(static_cast<int>(timeout_.count()));
    // setRawHeader replaces an earlier value, so of two headers with the same name only the later
    // one is sent.
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
    }

    QNetworkReply* reply = nullptr;
    if (request.method == "GET") {
        reply = manager_->get(networkRequest);
    } else if (request.method == "HEAD") {
        reply = manager_->head(networkRequest);
    } else {
        reply = manager_->sendCustomRequest(networkRequest, request.method, request.body);
    }
    NetworkResult result = co_await awaitReply(reply, maxReplyBytes_, deadline_);
    // Status 0 means no HTTP status arrived; any 4xx or 5xx is returned to the caller as a normal
    // result.
    if (result.status == 0) {
        // Qt's texts may name the address, whose query holds caller values: take it out.
        QString message = result.errorText;
        const QUrl url = networkRequest.url();
        message.replace(url.toString(), QStringLiteral("<request>"));
        message.replace(QString::fromUtf8(url.toEncoded()), QStringLiteral("<request>"));
        if (message.isEmpty()) {
            message = QStringLiteral("network error %1").arg(static_cast<int>(result.error));
        }
        throw NetworkException(message, service);
    }
    co_return result;
}

QString reasonPhrase(int status) {
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 204: return QStringLiteral("No Content");
    case 206: return QStringLiteral("Partial Content");
    case 300: return QStringLiteral("Multiple Choices");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 406: return QStringLiteral("Not Acceptable");
    case 408: return QStringLiteral("Request Timeout");
    case 409: return QStringLiteral("Conflict");
    case 413: return QStringLiteral("Payload Too Large");
    case 416: return QStringLiteral("Range Not Satisfiable");
    case 422: return QStringLiteral("Unprocessable Entity");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    default: return {};
    }
}

// Reads at most 2000 bytes, since 500 characters take at most four bytes each in UTF-8. It then
// trims and cuts to 500 UTF-16 units plus an ellipsis, so a 3000-byte ASCII body gives its first
// 500 characters and "…".
QString bodySnippet(const QByteArray& body) {
    constexpr qsizetype limit = 500;
    QString text = QString::fromUtf8(body.left(limit * 4)).trimmed();
    if (text.size() > limit) {
        text = text.left(limit) + QStringLiteral("…");
    }
    return text;
}

QString bodySnippetOrReason(const NetworkResult& result) {
    QString text = bodySnippet(result.body);
    // A whitespace-only body also counts as empty; for a status without a known phrase, such as
    // 418, the result stays empty.
    if (text.isEmpty()) {
        text = reasonPhrase(result.status);
    }
    return text;
}

std::optional<QJsonObject> jsonObjectBody(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A parse error and valid JSON that is not an object both give nullopt, so "[1]" or "null"
    // yield nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

} // namespace korvanta::platform::supabase
