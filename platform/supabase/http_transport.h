// HttpTransport: sends one request to the backend and answers its HTTP reply. It encodes the
// query string itself (every character outside a small safe set is percent-encoded, '+' and
// '&' included, so no value can split or extend the query), never follows redirects (a
// bearer token must not travel to another address) and limits time and reply size.
#pragma once

#include "platform/async/network_reply.h"
#include "platform/async/task.h"
#include "platform/supabase/supabase_options.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace korvanta::platform::supabase {

using QueryItems = QList<std::pair<QString, QString>>;
using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    // Already percent-encoded path below the project address, e.g. "/rest/v1/posts".
    QByteArray path;
    // Decoded names and values, sent in this order.
    QueryItems query;
    HeaderList headers;
    QByteArray body;
};

class HttpTransport {
public:
    // `baseUrl` is the project address without a trailing slash.
    HttpTransport(QUrl baseUrl, QNetworkAccessManager* manager, const SupabaseOptions& options);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Answers any HTTP reply (also 4xx/5xx). Throws NetworkException (naming `service`) when no
    // HTTP answer arrived.
    Task<NetworkResult> send(HttpRequest request, QString service);

    const QUrl& baseUrl() const noexcept { return baseUrl_; }
    QUrl urlFor(const QByteArray& path, const QueryItems& query) const;

    // Percent-encodes a query name or value (also used for path segments).
    static QByteArray encodeQueryComponent(const QString& text);
    static QByteArray encodePathSegment(const QString& text);
    static QByteArray encodeQuery(const QueryItems& query);

private:
    QUrl baseUrl_;
    QPointer<QNetworkAccessManager> manager_;
    std::unique_ptr<QNetworkAccessManager> ownManager_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds deadline_;
    qint64 maxReplyBytes_;
};

// The standard reason phrase of an HTTP status ("Not Found"), or an empty text.
QString reasonPhrase(int status);

// The body of an error reply for an error text: at most a few hundred characters, valid UTF-8.
QString bodySnippet(const QByteArray& body);

// An error reply's text when its body has no fields to read: the body's snippet, or the
// status's reason phrase for an empty body.
QString bodySnippetOrReason(const NetworkResult& result);

// A reply body that is one JSON object, or nothing (not JSON, or another JSON value).
std::optional<QJsonObject> jsonObjectBody(const QByteArray& body);

} // namespace korvanta::platform::supabase
