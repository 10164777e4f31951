/*
 * Serves the /storage/v1/object routes. execute strips the prefix, splits the rest into a bucket
 * and an object name, and sends reads to download, POST and PUT to upload, and DELETE to remove.
 * Each of these runs a transaction on the given connection as the caller, keeps the object's row
 * in storage.objects, and keeps its bytes in a file under the storage folder named by the row's
 * id. Checks throw StorageFailure, and execute turns these and database errors into storage
 * replies after a quiet rollback. handle runs execute on the pool and sends the reply on the
 * request's context, while refuseFromHead repeats upload's first checks so they can answer before
 * the body arrives.
 */
#include "backend/gateway/storage_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>

#include "backend/gateway/api_error.h"
#include "backend/gateway/db_pool.h"

namespace korvanta::gateway {

namespace {

// Holds the HTTP status the reply is sent with, apart from the storage status code, error and
// message that go in its body; execute catches it and builds the reply from these four fields.
class StorageFailure : public std::exception {
public:
    StorageFailure(int http, QString code, QString err, QString msg)
        : httpStatus(http), statusCode(std::move(code)), error(std::move(err)), message(std::move(msg)) {}
    const char* what() const noexcept override { return "storage failure"; }
    int httpStatus;
    QString statusCode, error, message;
};

// The HTTP status is 400 while the body's statusCode says "404". download also throws this when a
// caller may not see an object, so a hidden object and a missing one get the same reply.
StorageFailure notFound() {
    return {400, QStringLiteral("404"), QStringLiteral("not_found"), QStringLiteral("Object not found")};
}

// Built with the same words as the database's row-level security error, so a refusal decided here
// reads like one the row rules decided.
StorageFailure rowRule() {
    return {400, QStringLiteral("403"), QStringLiteral("Unauthorized"),
            QStringLiteral("new row violates row-level security policy")};
}

// A bucket name has 1 to 63 characters: lowercase letters, digits, "_", "." and "-", and the first
// must be a letter or a digit. "avatars" passes; "Avatars" and "-x" do not.
bool validBucket(const QString& b) {
    static const QRegularExpression re(QStringLiteral("^[a-z0-9][a-z0-9_.-]{0,62}$"));
    return re.match(b).hasMatch();
}

// A type and a subtype of 1 to 100 token characters each, with an optional ";" tail of printable
// ASCII up to 200 characters. "image/png; charset=x" passes; any control character, such as a line
// break, matches neither part and is refused.
bool validContentType(const QByteArray& t) {
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9!#$&^_.+-]{1,100}/[A-Za-z0-9!#$&^_.+-]{1,100}(\\s*;[ -~]{0,200})?$"));
    return re.match(QString::fromLatin1(t)).hasMatch();
}

// Printable ASCII only, 1 to 200 characters, so an empty value or one holding a line break is
// refused.
bool validCacheControl(const QByteArray& v) {
    static const QRegularExpression re(QStringLiteral("^[ -~]{1,200}$"));
    return re.match(QString::fromLatin1(v)).hasMatch();
}

// The key must equal name exactly after trimming and lowercasing, so for `form-data; name="f";
// filename="a.png"` and "name" this answers `f`, never the filename. One pair of surrounding
// quotes is stripped. name must be given in lowercase to match.
QByteArray headerParam(const QByteArray& header, const QByteArray& name) {
    for (const QByteArray& raw : header.split(';')) {
        const QByteArray part = raw.trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq <= 0 || part.left(eq).trimmed().toLower() != name) continue;
        QByteArray v = part.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
        return v;
    }
    return {};
}

// Unlike headerParam, this tells a parameter present with an empty value from an absent one:
// `filename=""` counts here, though headerParam answers empty for it.
bool hasHeaderParam(const QByteArray& header, const QByteArray& name) {
    for (const QByteArray& raw : header.split(';')) {
        const QByteArray part = raw.trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).trimmed().toLower() == name) return true;
    }
    return false;
}

struct ObjectPath {
    QString bucket;
    QString name;
};

// "<bucket>/<name...>" after a prefix.
ObjectPath splitObjectPath(const QString& rest) {
    // A path with no slash, or with an empty bucket as in "/x", is reported as not found. "b/"
    // yields an empty name, which validObjectName refuses.
    const qsizetype slash = rest.indexOf(u'/');
    if (slash <= 0) throw notFound();
    ObjectPath p{rest.left(slash), rest.mid(slash + 1)};
    if (!validBucket(p.bucket)) {
        throw StorageFailure(400, QStringLiteral("400"), QStringLiteral("Invalid Input"), QStringLiteral("The bucket name is invalid"));
    }
    if (!StorageService::validObjectName(p.name)) {
        throw StorageFailure(400, QStringLiteral("400"), QStringLiteral("Invalid Input"), QStringLiteral("The object name is invalid"));
    }
    return p;
}

// The file is named by the row's id and never by the object name. The bucket has already passed
// validBucket on every path that reaches here.
QString objectFile(const GatewayConfig& config, const QString& bucket, const QByteArray& id) {
    return QDir(config.storageDir()).filePath(bucket + u'/' + QString::fromLatin1(id));
}

void requireCredentials(const CallerCheck& check) {
    if (check.ok()) return;
    // An expired token is told "jwt expired"; every other failed check is told "invalid
    // signature".
    const bool expired = check.problem == CallerCheck::Problem::ExpiredToken;
    throw StorageFailure(400, QStringLiteral("403"), QStringLiteral("Unauthorized"),
                         expired ? QStringLiteral("jwt expired") : QStringLiteral("invalid signature"));
}

// The raster image type of the bytes, by their signature, or empty.
QByteArray sniffRasterType(const QByteArray& data) {
    // Only the leading signature bytes are compared; nothing past them is examined.
    if (data.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return "image/png";
    if (data.startsWith(QByteArray("\xff\xd8\xff", 3))) return "image/jpeg";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a")) return "image/gif";
    // WebP needs at least 12 bytes: "RIFF", a four-byte size, then "WEBP".
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP") return "image/webp";
    return {};
}

bool isRasterType(const QByteArray& contentType) {
    // Only the part before ";" counts, lowercased, so "IMAGE/PNG; q=1" is raster. "image/jpg" is
    // accepted alongside "image/jpeg".
    const QByteArray t = contentType.split(';').value(0).trimmed().toLower();
    return t == "image/png" || t == "image/jpeg" || t == "image/jpg" || t == "image/gif" || t == "image/webp";
}

// Pictures in the avatars bucket are served from the API's own origin: only raster images are
// taken (HTML or SVG there would run as a page of that origin), judged by their bytes.
void checkAvatar(const QString& bucket, const QByteArray& declared, const QByteArray& data, QByteArray* stored) {
    // This also applies to service callers, unlike the avatar name rule in upload.
    if (bucket != QLatin1String("avatars")) return;
    const QByteArray sniffed = sniffRasterType(data);
    const QByteArray base = declared.split(';').value(0).trimmed().toLower();
    // Both conditions must hold: the bytes carry a raster signature, and the declared type is
    // raster or the generic octet-stream. PNG bytes declared "text/html" are refused, while GIF
    // bytes declared "image/png" are kept and stored as "image/gif".
    if (sniffed.isEmpty() || (!isRasterType(declared) && base != "application/octet-stream")) {
        throw StorageFailure(400, QStringLiteral("415"), QStringLiteral("invalid_mime_type"),
                             QStringLiteral("Only PNG, JPEG, GIF and WebP pictures can be stored in this bucket"));
    }
    *stored = sniffed;
}

// "<user id>/avatar.<extension>": the one name the application stores a user's picture under.
bool isAvatarName(const QString& name, const QString& userId) {
    // The extension after "avatar." is 1 to 5 lowercase letters or digits. "u1/avatar.png" passes
    // for user u1; "u1/avatar.PNG" and "u1/x/avatar.png" do not.
    static const QRegularExpression extension(QStringLiteral("^[a-z0-9]{1,5}$"));
    const QString prefix = userId + QStringLiteral("/avatar.");
    return name.startsWith(prefix) && extension.match(name.mid(prefix.size())).hasMatch();
}

HttpReply upload(const HttpRequest& req, const CallerCheck& check, DbConnection& conn, const GatewayConfig& config,
                 OpenObjectFiles& files, const ObjectPath& path) {
    requireCredentials(check);
    const Caller& c = check.caller;
    // Anyone who is neither a user nor the service is refused before the body is looked at.
    if (!c.isUser() && !c.isService()) throw rowRule();
    // An object belongs in its owner's own folder: the first segment is the user's id.
    if (!c.isService() && path.name.section(u'/', 0, 0) != c.userId) throw rowRule();
    // A user keeps one picture in the avatars bucket, where the application puts it.
    const bool avatar = !c.isService() && path.bucket == QLatin1String("avatars");
    if (avatar && !isAvatarName(path.name, c.userId)) {
        throw StorageFailure(400, QStringLiteral("400"), QStringLiteral("Invalid Input"),
                             QStringLiteral("An avatar is stored as <user id>/avatar.<extension>"));
    }
    // PUT always overwrites; POST overwrites only when x-upsert is exactly "true".
    const bool upsert = req.method == "PUT" || req.header("x-upsert") == "true";

    QByteArray data, contentType, cacheControl;
    const QByteArray requestType = req.header("content-type");
    if (requestType.toLower().startsWith("multipart/form-data")) {
        MultipartForm form;
        if (!MultipartForm::parse(requestType, req.body, &form) || !form.hasFile) {
            throw StorageFailure(400, QStringLiteral("400"), QStringLiteral("Invalid Input"),
                                 QStringLiteral("The multipart body holds no file"));
        }
        data = form.fileData;
        // A contentType form field takes precedence over the file part's own Content-Type header.
        contentType = form.fields.value(QStringLiteral("contentType"), form.fileContentType).trimmed();
        const QByteArray seconds = form.fields.value(QStringLiteral("cacheControl")).trimmed();
        if (!seconds.isEmpty()) {
            bool ok = false;
            // "60" becomes "max-age=60"; "-1" or "1m" are refused; an absent field gives
            // "no-cache".
            const qint64 n = seconds.toLongLong(&ok);
            if (!ok || n < 0) {
                throw StorageFailure(400, QStringLiteral("400"), QStringLiteral("Invalid Input"),
                                     QStringLiteral("cacheControl must be a number of seconds"));
            }
            cacheControl = "max-age=" + QByteArray::number(n);
        } else {
            cacheControl = "no-cache";
        }
    } else {
        data = req.body;
        contentType = requestType.trimmed();
        cacheControl = req.header("cache-control").trimmed();
        if (cacheControl.isEmpty()) cacheControl = "no-cache";
    }
    // The default is set before validation so that an empty type passes as octet-stream.
    if (contentType.isEmpty()) contentType = "application/octet-stream";
    if (!validContentType(contentType)) {
        throw StorageFailure(400, QStringLiteral("415"), QStringLiteral("invalid_mime_type"),
                             QStringLiteral("The content type is not valid"));
    }
    // Runs after validation, so the declared type is well-formed; for the avatars bucket the
    // stored type becomes the one sniffed from the bytes.
    checkAvatar(path.bucket, contentType, data, &contentType);
    if (!validCacheControl(cacheControl)) {
        throw StorageFailure(400, QStringLiteral("400"), QStringLiteral("Invalid Input"),
                             QStringLiteral("The cache-control value is not valid"));
    }

    const QByteArray bucket = path.bucket.toUtf8();
    const QByteArray name = path.name.toUtf8();
    // DbParam() stands for SQL NULL here, as the "$3::text IS NULL" test in remove shows: a
    // service write leaves the owner empty.
    const DbParam owner = c.isService() ? DbParam() : DbParam(c.userId.toUtf8());
    // The hex SHA-256 of the bytes is stored with the row and later forms the first half of the
    // ETag.
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    conn.begin();
    // Written as the caller: the storage row rules have the last word on who may write where.
    conn.actAs(c);
    // Looked up after actAs, so the bucket is seen as the caller sees it; the whole transaction is
    // rolled back before the throw.
    if (conn.exec("SELECT 1 FROM storage.buckets WHERE id = $1", {bucket}).rows() == 0) {
        conn.rollbackQuietly();
        throw StorageFailure(400, QStringLiteral("404"), QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));
    }
    // Writes of one object take turns; so do all of one user's avatar writes, whatever their
    // extension, so that each replaces the ones before it and one picture is left.
    if (avatar) {
        // Transaction-scoped advisory locks, released at commit or rollback. The keys go through
        // hashtext, so two different keys may happen to share one lock.
        conn.exec("SELECT pg_advisory_xact_lock(hashtext('korvanta-avatar:' || $1))", {c.userId.toUtf8()});
    } else {
        conn.exec("SELECT pg_advisory_xact_lock(hashtext('korvanta-object:' || $1 || '/' || $2))", {bucket, name});
    }
    // FOR UPDATE holds the row until commit, so two overwrites of the same row cannot interleave.
    const DbResult existing = conn.exec(
        "SELECT id::text, owner::text FROM storage.objects WHERE bucket_id = $1 AND name = $2 FOR UPDATE", {bucket, name});
    QByteArray id;
    if (existing.rows() > 0) {
        if (!upsert) {
            conn.rollbackQuietly();
            throw StorageFailure(400, QStringLiteral("409"), QStringLiteral("Duplicate"),
                                 QStringLiteral("The resource already exists"));
        }
        // A user may overwrite only a row whose owner, compared as text, is their own id; the
        // service may overwrite any row.
        if (!c.isService() && existing.value(0, 1) != c.userId.toUtf8()) {
            conn.rollbackQuietly();
            throw rowRule();
        }
        id = existing.value(0, 0);
        // The id is kept, so the new bytes replace the same file below.
        conn.exec("UPDATE storage.objects SET content_type = $2, size = $3, cache_control = $4, sha256 = $5, "
                  "updated_at = now() WHERE id::text = $1",
                  {id, contentType, QByteArray::number(data.size()), cacheControl, digest});
    } else {
        const DbResult inserted = conn.exec(
            "INSERT INTO storage.objects (id, bucket_id, name, owner, content_type, size, cache_control, sha256, "
            "created_at, updated_at) VALUES (gen_random_uuid(), $1, $2, $3, $4, $5, $6, $7, now(), now()) RETURNING id::text",
            {bucket, name, owner, contentType, QByteArray::number(data.size()), cacheControl, digest});
        id = inserted.value(0, 0);
    }
    // The picture replaces the user's earlier one under another extension (at most one each).
    const DbResult replaced =
        avatar ? conn.exec("DELETE FROM storage.objects WHERE bucket_id = $1 AND owner::text = $2 AND id::text <> $3 "
                           "RETURNING id::text",
                           {bucket, c.userId.toUtf8(), id})
               : DbResult();
    // mkpath creates the bucket's folder on its first write.
    const QString file = objectFile(config, path.bucket, id);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile writes to a temporary file and renames it only on commit(), so a failed write
    // leaves the earlier bytes in place while the rollback undoes the row.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        conn.rollbackQuietly();
        throw StorageFailure(500, QStringLiteral("500"), QStringLiteral("internal"), QStringLiteral("Could not store the object"));
    }
    // The row is committed only once the bytes are on disk.
    conn.commit();
    // Downloads still sending the earlier bytes now hold them for the owner.
    if (existing.rows() > 0) files.detached(file);
    for (int i = 0; i < replaced.rows(); ++i) {
        const QString earlier = objectFile(config, path.bucket, replaced.value(i, 0));
        // Removed only after the commit, so a rollback never loses the files of the replaced rows.
        QFile::remove(earlier);
        files.detached(earlier);
    }
    return HttpReply::json(200, {{QStringLiteral("Key"), path.bucket + u'/' + path.name},
                                 {QStringLiteral("Id"), QString::fromLatin1(id)}});
}

HttpReply download(const HttpRequest& req, const CallerCheck& check, DbConnection& conn, const GatewayConfig& config,
                   OpenObjectFiles& files, const ObjectPath& path, bool publicOnly) {
    // The public route needs no credentials; even a token that fails its check is read as anon.
    if (!publicOnly) requireCredentials(check);
    Caller reader = check.caller;
    if (publicOnly || !check.ok()) {
        reader = Caller();
        reader.role = QStringLiteral("anon");
        reader.claimsJson = R"({"role":"anon"})";
    }
    conn.begin();
    conn.actAs(reader);
    const DbResult row = conn.exec(
        "SELECT o.id::text, o.content_type, o.cache_control, b.public, o.owner::text, "
        "concat_ws('-', o.sha256, replace(o.version::text, '-', '')) "
        "FROM storage.objects o JOIN storage.buckets b ON b.id = o.bucket_id WHERE o.bucket_id = $1 AND o.name = $2",
        {path.bucket.toUtf8(), path.name.toUtf8()});
    // The transaction ends with the select; the file itself is opened outside it.
    conn.commit();
    if (row.rows() == 0) throw notFound();
    // "t" is PostgreSQL's text form of true.
    const bool isPublic = row.value(0, 3) == "t";
    const Caller& c = check.caller;
    // A public bucket is readable by anyone. Otherwise reading needs a route other than public/,
    // and either the service or the user whose id equals the owner column.
    const bool allowed = isPublic || (!publicOnly && (c.isService() || (c.isUser() && row.value(0, 4) == c.userId.toUtf8())));
    if (!allowed) throw notFound();
    // The body goes out from the open file as the client takes it; the file is opened here, with
    // the row, so the length and ETag sent describe the bytes that follow.
    std::shared_ptr<const FileBody> body =
        files.open(objectFile(config, path.bucket, row.value(0, 0)), QString::fromUtf8(row.value(0, 4)));
    // errno from the failed open: a missing file or a path error reads as not found, and any other
    // failure becomes a 503 passed through replies::retryLater.
    if (!body && (errno == ENOENT || errno == ENOTDIR || errno == EISDIR)) throw notFound();
    if (!body) {
        HttpReply busy = replies::storage(503, QStringLiteral("503"), QStringLiteral("busy"),
                                          QStringLiteral("The object cannot be read now"));
        return replies::retryLater(busy);
    }
    HttpReply r;
    r.status = 200;
    // A row with no stored type is sent as octet-stream.
    r.contentType = row.value(0, 1).isEmpty() ? QByteArray("application/octet-stream") : row.value(0, 1);
    if (path.bucket == QLatin1String("avatars") && !isRasterType(r.contentType)) {
        // Stored before pictures were checked: never rendered by a browser.
        r.contentType = "application/octet-stream";
        r.addHeader("Content-Disposition", "attachment");
    }
    r.file = std::move(body);
    // HEAD also reports the open file's size in X-Object-Size.
    if (req.method == "HEAD") r.addHeader("X-Object-Size", QByteArray::number(r.file->size()));
    r.addHeader("Cache-Control", row.value(0, 2).isEmpty() ? QByteArray("no-cache") : row.value(0, 2));
    // The bytes' digest and the row's version: another for every version stored, even two in the
    // same instant with the same bytes.
    r.addHeader("ETag", '"' + row.value(0, 5) + '"');
    r.addHeader("X-Content-Type-Options", "nosniff");
    return r;
}

HttpReply remove(const CallerCheck& check, DbConnection& conn, const GatewayConfig& config, OpenObjectFiles& files,
                 const ObjectPath& path) {
    requireCredentials(check);
    const Caller& c = check.caller;
    // As in upload, only users and the service may delete.
    if (!c.isUser() && !c.isService()) throw rowRule();
    conn.begin();
    conn.actAs(c);
    // For users, $3 restricts the delete to their own rows. For the service, $3 is NULL, so any
    // owner matches.
    const DbResult row = conn.exec(
        "DELETE FROM storage.objects WHERE bucket_id = $1 AND name = $2 AND ($3::text IS NULL OR owner::text = $3) "
        "RETURNING id::text",
        {path.bucket.toUtf8(), path.name.toUtf8(), c.isService() ? DbParam() : DbParam(c.userId.toUtf8())});
    conn.commit();
    // A missing object and one owned by someone else give the same not-found reply.
    if (row.rows() == 0) throw notFound();
    const QString file = objectFile(config, path.bucket, row.value(0, 0));
    // The file is removed only after the row's delete is committed.
    QFile::remove(file);
    files.detached(file);
    return HttpReply::json(200, {{QStringLiteral("message"), QStringLiteral("Successfully deleted")}});
}

}  // namespace

// The body must open with "--boundary" and end with "--boundary--". Each part runs from its blank
// line to the CRLF before the next delimiter. A part with a filename parameter, or with no name,
// is the file, and only the first such part is kept. Named parts become fields, and a repeated
// name keeps the later value because QHash::insert replaces.
bool MultipartForm::parse(const QByteArray& contentType, const QByteArray& body, MultipartForm* out) {
    const QByteArray boundary = headerParam(contentType, "boundary");
    // Boundaries longer than 200 bytes or empty are refused outright.
    if (boundary.isEmpty() || boundary.size() > 200) return false;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) return false;
    // At most 100 parts are read; a body still unclosed after them answers false.
    for (int parts = 0; parts < 100; ++parts) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") return true;  // closing delimiter
        if (body.mid(pos, 2) != "\r\n") return false;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0) return false;
        const QByteArray headers = body.mid(pos, headersEnd - pos);
        const qsizetype contentStart = headersEnd + 4;
        const qsizetype next = body.indexOf("\r\n" + delimiter, contentStart);
        if (next < 0) return false;
        const QByteArray content = body.mid(contentStart, next - contentStart);
        QByteArray disposition, partType;
        // Header lines are split on "\n" alone; trimmed() drops the "\r" left on each key and
        // value.
        for (const QByteArray& line : headers.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray key = line.left(colon).trimmed().toLower();
            if (key == "content-disposition") disposition = line.mid(colon + 1).trimmed();
            if (key == "content-type") partType = line.mid(colon + 1).trimmed();
        }
        const QByteArray name = headerParam(disposition, "name");
        if (hasHeaderParam(disposition, "filename") || name.isEmpty()) {
            if (!out->hasFile) {
                out->hasFile = true;
                out->fileData = content;
                out->fileContentType = partType;
            }
        } else {
            out->fields.insert(QString::fromUtf8(name), content);
        }
        // Skips the CRLF so pos lands on the next delimiter, which the loop's first step then
        // passes over.
        pos = next + 2;
    }
    return false;
}

bool StorageService::validObjectName(const QString& name) {
    // The size counts UTF-16 units, so at most 1024 of them are allowed.
    if (name.isEmpty() || name.size() > 1024) return false;
    for (const QChar ch : name) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f || ch == u'\\') return false;
    }
    // Leading, trailing or doubled slashes make an empty segment, so "/a", "a/" and "a//b" are
    // refused, as is "a/../b".
    for (const QString& segment : name.split(u'/')) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
    }
    return true;
}

StorageService::StorageService(const GatewayConfig& config, DbPool& pool, QObject* parent)
    : QObject(parent),
      config_(config),
      pool_(pool),
      // A replaced object of the largest size can always be sent whole.
      files_(qMax(config.storageReplacedBytesPerUser, config.storageBodyLimitBytes)) {}

std::optional<HttpReply> StorageService::refuseFromHead(const HttpRequest& request, const CallerCheck& check) {
    // Only POST and PUT on the object routes are judged early; every other request answers nullopt
    // and goes on to handle.
    if (request.method != "POST" && request.method != "PUT") return std::nullopt;
    if (!request.path.startsWith(QLatin1String("/storage/v1/object/"))) return std::nullopt;
    try {
        // The same checks, in the same order, as the upload's first ones.
        requireCredentials(check);
        if (!check.caller.isUser() && !check.caller.isService()) throw rowRule();
    } catch (const StorageFailure& f) {
        // Builds the same reply that execute would give for the same failure.
        return replies::storage(f.httpStatus, f.statusCode, f.error, f.message);
    }
    return std::nullopt;
}

void StorageService::handle(const HttpRequest& request, const CallerCheck& check, const ReplyHandle& reply) {
    // Pointers to the members are captured rather than copies, so config_ and files_ must outlive
    // every queued job; the request and the check are copied into it.
    const GatewayConfig* config = &config_;
    OpenObjectFiles* files = &files_;
    // The reply is written on the connection's thread, where the request was read.
    const bool queued = pool_.submit<HttpReply>(
        reply.context(),
        [request, check, config, files](DbConnection& conn) { return execute(request, check, conn, *config, *files); },
        [reply](HttpReply r) { reply.send(r); });
    // When the pool does not queue the job, the busy reply is sent at once from this thread.
    if (!queued) reply.send(replies::storage(503, QStringLiteral("503"), QStringLiteral("busy"), QStringLiteral("The server is busy")));
}

HttpReply StorageService::execute(const HttpRequest& req, const CallerCheck& check, DbConnection& conn,
                                  const GatewayConfig& config, OpenObjectFiles& files) {
    try {
        const QString prefix = QStringLiteral("/storage/v1/object/");
        if (!req.path.startsWith(prefix)) throw notFound();
        const QString rest = req.path.mid(prefix.size());
        const bool read = req.method == "GET" || req.method == "HEAD";
        // "public/" is 7 characters and "authenticated/" is 14. A write to "public/..." does not
        // take this branch, so "public" is then read as the bucket name.
        if (rest.startsWith(QLatin1String("public/")) && read) {
            return download(req, check, conn, config, files, splitObjectPath(rest.mid(7)), true);
        }
        if (rest.startsWith(QLatin1String("authenticated/")) && read) {
            return download(req, check, conn, config, files, splitObjectPath(rest.mid(14)), false);
        }
        const ObjectPath path = splitObjectPath(rest);
        if (read) return download(req, check, conn, config, files, path, false);
        if (req.method == "POST" || req.method == "PUT") return upload(req, check, conn, config, files, path);
        if (req.method == "DELETE") return remove(check, conn, config, files, path);
        // The only failure sent with a matching HTTP status other than 500 and 503; most others go
        // out as 400.
        throw StorageFailure(405, QStringLiteral("405"), QStringLiteral("Method not allowed"), QStringLiteral("Method not allowed"));
    } catch (const StorageFailure& f) {
        // The rollback runs even where upload has already rolled back before throwing.
        conn.rollbackQuietly();
        return replies::storage(f.httpStatus, f.statusCode, f.error, f.message);
    } catch (const DbError& e) {
        conn.rollbackQuietly();
        // SQLSTATE 42501 is insufficient privilege, reported as a 403 body. 23505 is a unique
        // violation, such as two inserts racing for the same name.
        if (e.sqlState == "42501") return replies::storage(400, QStringLiteral("403"), QStringLiteral("Unauthorized"), e.message);
        if (e.sqlState == "23505") {
            return replies::storage(400, QStringLiteral("409"), QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
        }
        // Class 22 covers data exceptions and class 23 integrity violations; both are told as
        // invalid input with the database's own message.
        if (e.sqlState.startsWith("22") || e.sqlState.startsWith("23")) {
            return replies::storage(400, QStringLiteral("400"), QStringLiteral("Invalid Input"), e.message);
        }
        if (isConnectionLoss(e.sqlState)) {
            HttpReply r = replies::storage(503, QStringLiteral("503"), QStringLiteral("DatabaseUnavailable"), e.message);
            return replies::retryLater(r);
        }
        return replies::storage(500, QStringLiteral("500"), QStringLiteral("internal"), e.message);
    } catch (const std::exception& e) {
        conn.rollbackQuietly();
        return replies::storage(500, QStringLiteral("500"), QStringLiteral("internal"), QString::fromUtf8(e.what()));
    }
}

}  // namespace korvanta::gateway
