// A request as the services see it (copied out of the HTTP server, so it can travel to worker
// threads) and the reply they build.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace korvanta::gateway {

struct HttpRequest {
    QByteArray method;  // upper case: GET, POST, ...
    QString path;       // percent-decoded
    // Query items in order, percent-decoded, '+' read as a space like the client libraries mean it.
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
    QByteArray body;
    // The client's network address (for per-client limits).
    QString peer;

    QByteArray header(const QByteArray& lowerName) const;
    bool hasQuery(const QString& key) const;
    QString queryValue(const QString& key) const;

    // Splits a raw query string the way the client libraries write it.
    static QList<QPair<QString, QString>> parseQuery(const QByteArray& rawQuery);
};

struct HttpReply {
    int status = 200;
    QByteArray contentType;  // empty: no Content-Type header
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool closeConnection = false;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }

    static HttpReply json(int status, const QJsonObject& object);
    static HttpReply jsonBytes(int status, const QByteArray& json);
    static HttpReply empty(int status);
};

// Serialises a reply as an HTTP/1.1 response (without the body for HEAD).
QByteArray renderHttpReply(const HttpReply& reply, bool headRequest);

}  // namespace korvanta::gateway
