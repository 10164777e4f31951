// The client against the local development backend: sign-in by an e-mail code from the
// development outbox, a table read, a missing procedure, refresh, upload and sign-out. Runs
// only when the test script has started the backend (KORVANTA_BACKEND_ENV names its settings).
#include "tests/support/event_wait.h"
#include "tests/support/local_backend.h"

#include "platform/async/wait_for.h"
#include "platform/supabase/secret_store.h"
#include "platform/supabase/supabase_client.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace korvanta::platform::supabase {
namespace {

using platform::async::waitFor;

// The steps run in one order on one client, and each later step needs the session that
// verifyEmailOtp left: the user's id names the row and the upload path, refresh needs the refresh
// token, and sign-out ends that session.
TEST(LocalBackendTest, SignInReadRefreshUploadAndSignOut) {
    const auto backend = korvanta::testing::localBackend();
    // Without backend settings the test stops here, since every step below needs a live backend.
    if (!backend) {
        KORVANTA_SKIP_WITHOUT_BACKEND("the local backend is not running (KORVANTA_BACKEND_ENV)");
    }
    QNetworkAccessManager manager;
    SupabaseOptions options;
    options.networkManager = &manager;
    // The client keeps its session in the memory store given here instead of a store of its own
    // choosing.
    options.secretStore = std::make_shared<MemorySecretStore>();
    SupabaseClient client(backend->url, backend->anonKey, options);
    waitFor(client.start());

    // The current time in milliseconds makes each run's address new, so a user or outbox file from
    // an earlier run is never picked up.
    const QString address =
        QStringLiteral("client-test-%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
    waitFor(client.auth().signInWithEmailOtp(address));
    const QFile mail(QDir(backend->outbox).filePath(address + ".txt"));
    // The code mail arrives asynchronously, so wait up to kEventWaitMs for the outbox file named
    // after the address before reading the code from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mail.exists(); }, korvanta::test::kEventWaitMs)) << mail.fileName().toStdString();
    const QString code = korvanta::testing::codeFromOutbox(*backend, address);
    // A code of any length but eight means the outbox text held no code.
    ASSERT_EQ(code.size(), 8) << "no code in the outbox";

    const AuthResponse signedIn = waitFor(client.auth().verifyEmailOtp(address, code));
    ASSERT_TRUE(signedIn.session.has_value());
    const QString userId = client.auth().currentUser()->id;

    const PostgrestResponse row =
        waitFor(client.from("users").select().eq("id", userId).maybeSingle().execute());
    // maybeSingle lets zero rows pass, so the row is either absent (null data) or belongs to the
    // signed-in user.
    EXPECT_TRUE(row.data.isNull() || row.object().value("id").toString() == userId);

    try {
        waitFor(client.rpc("no_such_procedure_for_client_tests", {{"p_x", 1}}));
        ADD_FAILURE() << "a missing procedure must fail";
    } catch (const PostgrestException& error) {
        EXPECT_TRUE(error.toString().toLower().contains("could not find")) << error.what();
    }

    const QString oldRefresh = client.auth().currentSession()->refreshToken;
    // Refresh must hand back a new refresh token, not the one the session held.
    const Session refreshed = waitFor(client.auth().refreshSession());
    EXPECT_NE(refreshed.refreshToken, oldRefresh);

    FileOptions file;
    file.upsert = true;
    // The avatars bucket takes only pictures: the bytes start with the PNG signature.
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, 'p');
    // The object path starts with the user's id, and the key that comes back must end with that
    // same path.
    const QString key = waitFor(client.storage().from("avatars").upload(userId + "/avatar.png", picture, file));
    EXPECT_TRUE(key.endsWith(userId + "/avatar.png")) << key.toStdString();

    waitFor(client.auth().signOut());
    EXPECT_FALSE(client.auth().currentSession().has_value());
}

} // namespace
} // namespace korvanta::platform::supabase
