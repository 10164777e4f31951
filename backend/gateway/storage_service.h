// /storage/v1: object upload (raw or multipart, with x-upsert), public and owner downloads and
// deletion. Rows live in storage.objects; the bytes are kept under the state folder, named by
// the object's id, so no request text ever becomes part of a file path.
#pragma once

#include <QObject>

#include <optional>

#include "backend/gateway/caller.h"
#include "backend/gateway/gateway_config.h"
#include "backend/gateway/http_server.h"
#include "backend/gateway/open_object_files.h"

namespace korvanta::gateway {

class DbConnection;
class DbPool;

class StorageService : public QObject {
    Q_OBJECT
public:
    StorageService(const GatewayConfig& config, DbPool& pool, QObject* parent = nullptr);

    void handle(const HttpRequest& request, const CallerCheck& check, const ReplyHandle& reply);
    // files: the objects' files downloads hold open (see OpenObjectFiles).
    static HttpReply execute(const HttpRequest& request, const CallerCheck& check, DbConnection& conn,
                             const GatewayConfig& config, OpenObjectFiles& files);
    // The refusal of an upload that its head already decides (credentials that do not verify, a
    // caller who may not upload): answered before the body is read.
    static std::optional<HttpReply> refuseFromHead(const HttpRequest& request, const CallerCheck& check);

    // An object name is a relative path of non-empty segments without ".", "..", control
    // characters or backslashes.
    static bool validObjectName(const QString& name);

    // The open downloads' files, and what replaced or deleted ones hold for their owners.
    const OpenObjectFiles& openFiles() const { return files_; }

private:
    const GatewayConfig& config_;
    DbPool& pool_;
    OpenObjectFiles files_;
};

// One multipart/form-data body, as the storage clients send it.
struct MultipartForm {
    QHash<QString, QByteArray> fields;
    bool hasFile = false;
    QByteArray fileData;
    QByteArray fileContentType;
    // Answers false when the body is not well-formed multipart for the boundary.
    static bool parse(const QByteArray& contentType, const QByteArray& body, MultipartForm* out);
};

}  // namespace korvanta::gateway
