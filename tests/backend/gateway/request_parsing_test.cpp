// Small parsers at the edge: query strings, env files, multipart bodies, object names and
// realtime filters.
#include <gtest/gtest.h>

#include "backend/gateway/gateway_config.h"
#include "backend/gateway/http_types.h"
#include "backend/gateway/otp_mailer.h"
#include "backend/gateway/realtime_hub.h"
#include "backend/gateway/storage_service.h"

#include <QFile>
#include <QTemporaryDir>

using namespace korvanta::gateway;

namespace {

TEST(RequestParsing, QueryPlusIsASpaceAndEncodedPlusIsAPlus) {
    // a=x+y gives "x y"; %2B gives a literal plus; %22 decodes to quotes. The bare flag and the
    // empty key are not checked, hence ASSERT_GE on three entries.
    const auto q = HttpRequest::parseQuery("a=x+y&b=x%2By&c=%22q%22&flag&=v");
    ASSERT_GE(q.size(), 3);
    EXPECT_EQ(q[0].second, QStringLiteral("x y"));
    EXPECT_EQ(q[1].second, QStringLiteral("x+y"));
    EXPECT_EQ(q[2].second, QStringLiteral("\"q\""));
}

TEST(RequestParsing, EnvFilesIgnoreCommentsAndStripQuotes) {
    // Lines starting with # are skipped. An export prefix and spaces around the key, the = and the
    // value are dropped. Surrounding double quotes are removed, so the = inside "a=b" survives,
    // and a line without = yields no key.
    const auto v = GatewayConfig::parseEnv("# comment\nPORT=54321\n export HOST = 127.0.0.1 \nJWT_SECRET=\"a=b\"\nbroken\n");
    EXPECT_EQ(v.value(QStringLiteral("PORT")), QStringLiteral("54321"));
    EXPECT_EQ(v.value(QStringLiteral("HOST")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(v.value(QStringLiteral("JWT_SECRET")), QStringLiteral("a=b"));
    EXPECT_FALSE(v.contains(QStringLiteral("broken")));
}

// A config file's numbers land in their fields whatever their width, a missing one keeps its
// default, the environment beats the file, and the first number out of its bounds is named.
TEST(RequestParsing, ConfigNumbersAreBoundedAndTheEnvironmentBeatsTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A 40-character secret, enough for the 32-character minimum, put in front of bodies so the
    // checks after it are reached.
    const QString secret = QStringLiteral("JWT_SECRET=") + QString(40, u's') + u'\n';
    // Writes body over backend.env and loads it into config; it also returns false when the file
    // cannot be opened.
    const auto load = [&](const QString& body, GatewayConfig* config, QString* error) {
        const QString path = dir.filePath(QStringLiteral("backend.env"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        file.write(body.toUtf8());
        file.close();
        return GatewayConfig::load(path, config, error);
    };

    GatewayConfig config;
    QString error;
    // 8589934592 is 8 GiB, beyond 32 bits, so realtimeQueueBytes must hold a 64-bit value.
    // DB_POOL_SIZE is absent and must keep a fresh GatewayConfig's default.
    ASSERT_TRUE(load(secret + QStringLiteral("PORT=54321\nMAX_ROWS=77\nREALTIME_QUEUE_BYTES=8589934592\n"), &config, &error))
        << qPrintable(error);
    EXPECT_EQ(config.port, 54321);
    EXPECT_EQ(config.maxRows, 77);
    EXPECT_EQ(config.realtimeQueueBytes, qint64(8) * 1024 * 1024 * 1024);
    EXPECT_EQ(config.dbPoolSize, GatewayConfig().dbPoolSize);

    // KORVANTA_MAX_ROWS in the environment overrides MAX_ROWS=77 in the file; it is unset right
    // after the load so later cases are unaffected.
    qputenv("KORVANTA_MAX_ROWS", "55");
    ASSERT_TRUE(load(secret + QStringLiteral("MAX_ROWS=77\n"), &config, &error)) << qPrintable(error);
    qunsetenv("KORVANTA_MAX_ROWS");
    EXPECT_EQ(config.maxRows, 55);

    struct Case {
        const char* name;
        QString body;
        QString error;
    };
    // Checks run in file order: between a bad number and a short secret, whichever line comes
    // first is reported. UNSENT_BYTES_PER_CLIENT=1 is accepted, so MAX_ROWS=0 is the first bad
    // value.
    const QList<Case> cases = {
        {"port out of range", secret + QStringLiteral("PORT=70000\n"), QStringLiteral("PORT must be a whole number from 1 to 65535")},
        {"not a number", secret + QStringLiteral("DB_POOL_SIZE=many\n"), QStringLiteral("DB_POOL_SIZE must be a whole number from 1 to 64")},
        {"a bad port before a short secret", QStringLiteral("PORT=0\nJWT_SECRET=short\n"),
         QStringLiteral("PORT must be a whole number from 1 to 65535")},
        {"a short secret before a bad number", QStringLiteral("JWT_SECRET=short\nMAX_ROWS=0\n"),
         QStringLiteral("JWT_SECRET must be at least 32 characters")},
        {"the first bad number", secret + QStringLiteral("UNSENT_BYTES_PER_CLIENT=1\nMAX_ROWS=0\n"),
         QStringLiteral("MAX_ROWS must be a whole number from 1 to 1000000")},
    };
    for (const Case& c : cases) {
        // A fresh config and message per case, so one refusal cannot leave values for the next.
        GatewayConfig refused;
        QString why;
        EXPECT_FALSE(load(c.body, &refused, &why)) << c.name;
        EXPECT_EQ(why, c.error) << c.name;
    }
}

TEST(RequestParsing, MultipartTakesTheFileAndFields) {
    // The file part has an empty name and filename yet is still taken as the file. Its data keeps
    // the CRLF inside it; only the CRLF before the next boundary is removed.
    const QByteArray body =
        "--B\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"\"; filename=\"\"\r\nContent-Type: image/png\r\n\r\nPNG\r\nDATA\r\n"
        "--B--\r\n";
    MultipartForm form;
    ASSERT_TRUE(MultipartForm::parse("multipart/form-data; boundary=B", body, &form));
    EXPECT_TRUE(form.hasFile);
    EXPECT_EQ(form.fileData, QByteArray("PNG\r\nDATA"));
    EXPECT_EQ(form.fileContentType, QByteArray("image/png"));
    EXPECT_EQ(form.fields.value(QStringLiteral("cacheControl")), QByteArray("3600"));

    MultipartForm broken;
    // Refused: a part that never reaches a closing boundary, and a content type with no boundary
    // parameter.
    EXPECT_FALSE(MultipartForm::parse("multipart/form-data; boundary=B", "--B\r\nno end", &broken));
    EXPECT_FALSE(MultipartForm::parse("multipart/form-data", body, &broken));
}

TEST(RequestParsing, ObjectNamesCannotLeaveTheirFolder) {
    EXPECT_TRUE(StorageService::validObjectName(QStringLiteral("u1/avatar.png")));
    // Rejected: an empty name, a leading slash, an empty segment, a .. or . segment, a backslash,
    // a control character and a trailing slash; a 2000-character name is too long.
    for (const char* bad : {"", "/abs", "a//b", "../x", "a/../b", "a/.", "a\\b", "a/\x01", "trailing/"}) {
        EXPECT_FALSE(StorageService::validObjectName(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_FALSE(StorageService::validObjectName(QString(2000, u'a')));
}

TEST(RequestParsing, RealtimeFiltersAndStableIds) {
    QList<RealtimeHub::Filter> f;
    // A filter is comma-separated column=op.value terms; in fills values from a bracketed list,
    // and like is not an accepted operator.
    ASSERT_TRUE(RealtimeHub::parseFilter(QStringLiteral("room_id=eq.42"), &f));
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].column, QStringLiteral("room_id"));
    EXPECT_EQ(f[0].value, QStringLiteral("42"));
    // Parsing again replaces f's earlier contents instead of appending, as the size of 2 shows.
    ASSERT_TRUE(RealtimeHub::parseFilter(QStringLiteral("a=in.(1,2),b=neq.x"), &f));
    EXPECT_EQ(f.size(), 2);
    EXPECT_EQ(f[0].values.size(), 2);
    EXPECT_FALSE(RealtimeHub::parseFilter(QStringLiteral("room_id"), &f));
    EXPECT_FALSE(RealtimeHub::parseFilter(QStringLiteral("room_id=like.x"), &f));
    // subscriptionId returns the same value for the same event, schema, table and filter, and a
    // different one when the filter differs.
    const qint64 id = RealtimeHub::subscriptionId(QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("posts"), QString());
    EXPECT_EQ(id, RealtimeHub::subscriptionId(QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("posts"), QString()));
    EXPECT_NE(id, RealtimeHub::subscriptionId(QStringLiteral("INSERT"), QStringLiteral("public"), QStringLiteral("posts"), QStringLiteral("x=eq.1")));
}

TEST(RequestParsing, EmailsAreNormalisedAndMasked) {
    // Surrounding spaces are trimmed and the address lower-cased; each malformed input returns an
    // empty string.
    EXPECT_EQ(OtpMailer::normaliseEmail(QStringLiteral("  User@Example.COM ")), QStringLiteral("user@example.com"));
    for (const char* bad : {"no-at", "a@b", "a@@b.c", "x'; DROP@x.y", "../x@y.z", "a@b.c/d"}) {
        EXPECT_TRUE(OtpMailer::normaliseEmail(QString::fromLatin1(bad)).isEmpty()) << bad;
    }
    // Masking keeps the first character and the domain and replaces the rest of the local part
    // with ***; a one-character local part is left unchanged.
    EXPECT_EQ(OtpMailer::maskEmail(QStringLiteral("alice@example.com")), QStringLiteral("a***@example.com"));
    EXPECT_EQ(OtpMailer::maskEmail(QStringLiteral("a@example.com")), QStringLiteral("a@example.com"));
}

}  // namespace
