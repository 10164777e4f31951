// Storage uploads, public addresses and server-function calls on the wire.
#include "supabase_test_support.h"

namespace korvanta::platform::supabase::testing {
namespace {

using platform::async::waitFor;

using StorageFunctionsTest = StartedClientTest;

TEST_F(StorageFunctionsTest, UploadSendsTheBytesWithUpsertCacheControlAndType) {
    // A signed-in session, so the upload's Authorization header carries the user's token instead
    // of the anon key.
    const QString token = makeJwt(nowSeconds() + 3600);
    signIn(token, "refresh-1");
    // The reply's "Key" is what the upload returns.
    server.enqueue(CannedResponse::json(200, R"({"Key":"avatars/u1/avatar.png","Id":"x"})"));
    FileOptions options;
    options.upsert = true;
    // The explicit length 10 keeps the embedded zero byte, which a plain C-string constructor
    // would cut off at.
    const QByteArray bytes("\x89PNG\r\n\x1a\n\0\x01", 10);
    const QString key =
        waitFor(client->storage().from("avatars").upload("u1/avatar.png", bytes, options));
    EXPECT_EQ(key, "avatars/u1/avatar.png");
    const RecordedRequest request = server.takeRequests().value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/storage/v1/object/avatars/u1/avatar.png");
    EXPECT_EQ(request.body, bytes);
    // Without a content type in the options, the type is taken from the path's extension.
    EXPECT_EQ(request.header("Content-Type"), "image/png");
    // The default cache control is 3600 seconds, written as a max-age directive.
    EXPECT_EQ(request.header("cache-control"), "max-age=3600");
    EXPECT_EQ(request.header("x-upsert"), "true");
    EXPECT_EQ(request.header("apikey"), kAnonKey.toUtf8());
    // takeRequests hands over the requests recorded so far and clears them, so value(0) is this
    // upload's request.
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());

    // Unknown extension → octet-stream; an explicit type wins; upsert off says false.
    server.enqueue(CannedResponse::json(200, R"({"Key":"b/f.zzq"})"));
    // Default options: upsert off, no content type, default cache control.
    waitFor(client->storage().from("b").upload("f.zzq", "x"));
    RecordedRequest second = server.takeRequests().value(0);
    EXPECT_EQ(second.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(second.header("x-upsert"), "false");
    FileOptions typed;
    typed.contentType = "image/webp";
    // A bare number of seconds, sent as "max-age=60".
    typed.cacheControl = "60";
    server.enqueue(CannedResponse::json(200, R"({"Key":"b/f.png"})"));
    waitFor(client->storage().from("b").upload("f.png", "x", typed));
    second = server.takeRequests().value(0);
    EXPECT_EQ(second.header("Content-Type"), "image/webp");
    EXPECT_EQ(second.header("cache-control"), "max-age=60");
}

TEST_F(StorageFunctionsTest, PublicUrlAndPathChecks) {
    const QString base = server.baseUrl().toString();
    EXPECT_EQ(client->storage().from("avatars").getPublicUrl("u1/avatar.png"),
              base + "/storage/v1/object/public/avatars/u1/avatar.png");
    // Space, "?" and "#" are percent-encoded, while the slash between folder and file stays as it
    // is.
    EXPECT_EQ(client->storage().from("avatars").getPublicUrl("u 1/a?b#.png"),
              base + "/storage/v1/object/public/avatars/u%201/a%3Fb%23.png");
    // Parent-directory steps, empty segments, a leading slash, a dot segment and the empty path
    // are all refused.
    for (const QString path : {"../other/x.png", "u1//x.png", "/x.png", "u1/.", ""}) {
        EXPECT_THROW(client->storage().from("avatars").getPublicUrl(path), FormatException)
            << path.toStdString();
        // The upload refuses the same paths, raising FormatException through the awaited result.
        EXPECT_THROW(waitFor(client->storage().from("avatars").upload(path, "x")), FormatException);
    }
    // No refused path reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(StorageFunctionsTest, StorageErrorsAndMalformedReplies) {
    // The reported status is the body's "statusCode" string (409), not the HTTP status 400.
    server.enqueue(CannedResponse::json(
        400, R"({"statusCode":"409","code":"ResourceAlreadyExists","error":"Duplicate","message":"The resource already exists"})"));
    try {
        waitFor(client->storage().from("avatars").upload("u1/a.png", "x"));
        FAIL();
    } catch (const StorageException& error) {
        EXPECT_EQ(error.toString(), "StorageException(message: The resource already exists, "
                                    "statusCode: 409, error: Duplicate)");
    }
    // A non-JSON body becomes the message, and the error falls back to the HTTP reason phrase for
    // 500.
    server.enqueue(CannedResponse::text(500, "oops"));
    try {
        waitFor(client->storage().from("avatars").upload("u1/a.png", "x"));
        FAIL();
    } catch (const StorageException& error) {
        EXPECT_EQ(error.toString(),
                  "StorageException(message: oops, statusCode: 500, error: Internal Server Error)");
    }
    // A successful status without a "Key" field counts as a malformed reply.
    server.enqueue(CannedResponse::json(200, R"({"Id":"no key"})"));
    EXPECT_THROW(waitFor(client->storage().from("avatars").upload("u1/a.png", "x")),
                 FormatException);
}

TEST_F(StorageFunctionsTest, InvokeSendsOrderedJsonAndDecodesByContentType) {
    server.enqueue(CannedResponse::json(200, R"({"ok":true,"data":{"email":"a@b.c"}})"));
    const FunctionResponse reply = waitFor(client->functions().invoke(
        "send-email-otp", {{"email", "a@b.c"}, {"preferred_locale", "ru"}}));
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.data.toObject().value("ok").toBool());
    const RecordedRequest request = server.takeRequests().value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/functions/v1/send-email-otp");
    // The body is compared byte for byte, keys in the order they were passed.
    EXPECT_EQ(request.body, R"({"email":"a@b.c","preferred_locale":"ru"})");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Without a session, the bearer token is the anon key.
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kAnonKey.toUtf8());
    EXPECT_EQ(request.header("apikey"), kAnonKey.toUtf8());

    // An empty JSON body decodes to an empty string rather than failing.
    server.enqueue(CannedResponse::json(200, ""));
    EXPECT_EQ(waitFor(client->functions().invoke("f")).data, QJsonValue(""));
    server.enqueue(CannedResponse::text(200, "plain words"));
    EXPECT_EQ(waitFor(client->functions().invoke("f")).data, QJsonValue("plain words"));
    server.enqueue(CannedResponse::empty(204));
    EXPECT_EQ(waitFor(client->functions().invoke("f")).status, 204);
    // A binary content type leaves data null and keeps the raw bytes in body.
    server.enqueue(CannedResponse::text(200, "\x01\x02", "application/octet-stream"));
    const FunctionResponse binary = waitFor(client->functions().invoke("f"));
    EXPECT_TRUE(binary.data.isNull());
    EXPECT_EQ(binary.body, "\x01\x02");
    // A JSON content type with an unparsable body is a FormatException, not a string.
    server.enqueue(CannedResponse::json(200, "{broken"));
    EXPECT_THROW(waitFor(client->functions().invoke("f")), FormatException);
    // A function name that steps out of the functions path is refused.
    EXPECT_THROW(waitFor(client->functions().invoke("../rest/v1/users")), FormatException);
}

TEST_F(StorageFunctionsTest, FunctionFailuresCarryStatusAndDecodedDetails) {
    // One canned failure reply with the status, decoded details and text its exception must
    // report.
    struct Case {
        CannedResponse reply;
        int status;
        QJsonValue details;
        QString text;
    };
    const QList<Case> cases = {
        {CannedResponse::json(429, R"({"ok":false,"error_code":"otp_rate_limit"})"), 429,
         QJsonObject{{"ok", false}, {"error_code", "otp_rate_limit"}},
         R"(FunctionException(status: 429, details: {"error_code":"otp_rate_limit","ok":false}, reasonPhrase: Too Many Requests))"},
        {CannedResponse::text(500, "Internal failure"), 500, QJsonValue("Internal failure"),
         "FunctionException(status: 500, details: Internal failure, reasonPhrase: Internal "
         "Server Error)"},
        {CannedResponse::json(404, R"({"code":"NOT_FOUND","message":"Requested function was not found"})"),
         404, QJsonObject{{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}},
         R"(FunctionException(status: 404, details: {"code":"NOT_FOUND","message":"Requested function was not found"}, reasonPhrase: Not Found))"},
        {CannedResponse::json(502, "<html>gateway</html>"), 502, QJsonValue("<html>gateway</html>"),
         "FunctionException(status: 502, details: <html>gateway</html>, reasonPhrase: Bad "
         "Gateway)"},
    };
    for (const Case& c : cases) {
        server.enqueue(c.reply);
        try {
            waitFor(client->functions().invoke("send-email-otp", {{"email", "a@b.c"}}));
            // ADD_FAILURE rather than FAIL, so the remaining cases still run after one of them
            // wrongly succeeds.
            ADD_FAILURE() << c.status;
        } catch (const FunctionException& error) {
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.details(), c.details);
            EXPECT_EQ(error.toString(), c.text);
        }
    }
    // Every later request has its connection dropped with no reply, which must surface as
    // NetworkException.
    server.setHandler([](const RecordedRequest&) { return CannedResponse::drop(); });
    EXPECT_THROW(waitFor(client->functions().invoke("f")), NetworkException);
}

TEST(OrderedJsonTest, KeepsInsertionOrderAndWritesScalars) {
    OrderedJsonObject object{{"b", 1}, {"a", "x"}};
    object.insert("c", QJsonValue::Null);
    // Re-inserting an existing key replaces its value but keeps its original position.
    object.insert("b", 2); // keeps its place
    EXPECT_EQ(object.toJson(), R"({"b":2,"a":"x","c":null})");
    EXPECT_EQ(object.keys(), (QStringList{"b", "a", "c"}));
    object.remove("a");
    EXPECT_EQ(object.toJson(), R"({"b":2,"c":null})");
    // Scalars are written as compact JSON, with strings quoted and inner quotes escaped.
    EXPECT_EQ(compactJson(QJsonValue("q\"uote")), R"("q\"uote")");
    EXPECT_EQ(compactJson(QJsonValue(1.5)), "1.5");
    EXPECT_EQ(OrderedJsonObject().toJson(), "{}");
}

} // namespace
} // namespace korvanta::platform::supabase::testing
