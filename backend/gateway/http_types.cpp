#include "backend/gateway/http_types.h"

#include <QUrl>

namespace korvanta::gateway {

QByteArray HttpRequest::header(const QByteArray& lowerName) const {
    for (const auto& h : headers) {
        if (h.first == lowerName) return h.second;
    }
    return {};
}

bool HttpRequest::hasQuery(const QString& key) const {
    for (const auto& q : query) {
        if (q.first == key) return true;
    }
    return false;
}

QString HttpRequest::queryValue(const QString& key) const {
    for (const auto& q : query) {
        if (q.first == key) return q.second;
    }
    return {};
}

QList<QPair<QString, QString>> HttpRequest::parseQuery(const QByteArray& rawQuery) {
    QList<QPair<QString, QString>> items;
    for (const QByteArray& part : rawQuery.split('&')) {
        if (part.isEmpty()) continue;
        QByteArray p = part;
        p.replace('+', ' ');
        const qsizetype eq = p.indexOf('=');
        const QByteArray key = eq < 0 ? p : p.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : p.mid(eq + 1);
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

HttpReply HttpReply::json(int status, const QJsonObject& object) {
    return jsonBytes(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

HttpReply HttpReply::jsonBytes(int status, const QByteArray& json) {
    HttpReply r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = json;
    return r;
}

HttpReply HttpReply::empty(int status) {
    HttpReply r;
    r.status = status;
    return r;
}

namespace {

const char* reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return status < 400 ? "OK" : "Error";
    }
}

}  // namespace

QByteArray renderHttpReply(const HttpReply& reply, bool headRequest) {
    QByteArray out;
    out.reserve(256 + reply.body.size());
    out += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& h : reply.headers) {
        // Header values come from our own code, but never let a line break through.
        if (h.first.contains('\n') || h.first.contains('\r') || h.second.contains('\n') ||
            h.second.contains('\r')) {
            continue;
        }
        out += h.first + ": " + h.second + "\r\n";
    }
    const bool noBody = reply.status == 204 || reply.status == 304;
    if (!noBody) out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += reply.closeConnection ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!headRequest && !noBody) out += reply.body;
    return out;
}

}  // namespace korvanta::gateway
