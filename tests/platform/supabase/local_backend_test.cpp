// The client against the local development backend: sign-in by an e-mail code from the
// development outbox, a table read, a missing procedure, refresh, upload and sign-out. Runs
// only when the test script has started the backend (KORVANTA_BACKEND_ENV names its settings).
#include "tests/support/backend_required.h"

#include "platform/async/wait_for.h"
#include "platform/supabase/secret_store.h"
#include "platform/supabase/supabase_client.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace korvanta::platform::supabase {
namespace {

using platform::async::waitFor;

QHash<QString, QString> readEnv(const QString& path) {
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return values;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && !line.trimmed().startsWith('#')) {
            QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
            if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\''))) {
                value = value.mid(1, value.size() - 2);
            }
            values.insert(QString::fromUtf8(line.left(equals)).trimmed(), value);
        }
    }
    return values;
}

TEST(LocalBackendTest, SignInReadRefreshUploadAndSignOut) {
    const QHash<QString, QString> env = readEnv(qEnvironmentVariable("KORVANTA_BACKEND_ENV"));
    if (env.value("SUPABASE_URL").isEmpty() || env.value("SUPABASE_ANON_KEY").isEmpty()) {
        KORVANTA_SKIP_WITHOUT_BACKEND("the local backend is not running (KORVANTA_BACKEND_ENV)");
    }
    QNetworkAccessManager manager;
    SupabaseOptions options;
    options.networkManager = &manager;
    options.secretStore = std::make_shared<MemorySecretStore>();
    SupabaseClient client(env.value("SUPABASE_URL"), env.value("SUPABASE_ANON_KEY"), options);
    waitFor(client.start());

    const QString address =
        QStringLiteral("client-test-%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
    waitFor(client.auth().signInWithEmailOtp(address));
    QString outboxDir = env.value("OUTBOX_DIR");
    if (outboxDir.isEmpty()) {
        outboxDir = env.value("STATE_DIR") + "/outbox";
    }
    QFile mail(outboxDir + "/" + address + ".txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return mail.exists(); }, 5000)) << mail.fileName().toStdString();
    ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch code =
        QRegularExpression(QStringLiteral("\\b(\\d{8})\\b")).match(QString::fromUtf8(mail.readAll()));
    ASSERT_TRUE(code.hasMatch());

    const AuthResponse signedIn = waitFor(client.auth().verifyEmailOtp(address, code.captured(1)));
    ASSERT_TRUE(signedIn.session.has_value());
    const QString userId = client.auth().currentUser()->id;

    const PostgrestResponse row =
        waitFor(client.from("users").select().eq("id", userId).maybeSingle().execute());
    EXPECT_TRUE(row.data.isNull() || row.object().value("id").toString() == userId);

    try {
        waitFor(client.rpc("no_such_procedure_for_client_tests", {{"p_x", 1}}));
        ADD_FAILURE() << "a missing procedure must fail";
    } catch (const PostgrestException& error) {
        EXPECT_TRUE(error.toString().toLower().contains("could not find")) << error.what();
    }

    const QString oldRefresh = client.auth().currentSession()->refreshToken;
    const Session refreshed = waitFor(client.auth().refreshSession());
    EXPECT_NE(refreshed.refreshToken, oldRefresh);

    FileOptions file;
    file.upsert = true;
    // The avatars bucket takes only pictures: the bytes start with the PNG signature.
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, 'p');
    const QString key = waitFor(client.storage().from("avatars").upload(userId + "/avatar.png", picture, file));
    EXPECT_TRUE(key.endsWith(userId + "/avatar.png")) << key.toStdString();

    waitFor(client.auth().signOut());
    EXPECT_FALSE(client.auth().currentSession().has_value());
}

} // namespace
} // namespace korvanta::platform::supabase
