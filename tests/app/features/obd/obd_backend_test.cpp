// The OBD repository against the running local backend (label "backend"): signed out nothing is
// written; a new driver adds vehicles (the primary first, then newest first), logs trouble
// codes (each with a session row of its own) and reads the recent codes newest first; another
// driver sees none of them. Skipped unless KORVANTA_BACKEND_ENV names the backend's env file.
#include "tests/support/local_backend.h"

#include "features/auth/data/auth_repository.h"
#include "features/obd/data/obd_repository.h"
#include "platform/async/wait_for.h"
#include "platform/core/exception.h"
#include "platform/log/log_capture.h"
#include "platform/supabase/secret_store.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSet>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

class Driver {
public:
    explicit Driver(const LocalBackend& backend) {
        client = newClient(backend, &manager_);
        auth = std::make_unique<AuthRepository>(client.get(), QStringLiteral("support@korvanta.app"));
        repository = std::make_unique<ObdRepository>(client.get());
        backend_ = backend;
    }
    void signIn() {
        signInWithMailedCode(*auth, backend_, uniqueEmail(QStringLiteral("obd-test")));
    }
    QJsonArray rows(const QString& table) {
        return waitFor(client->from(table).select().execute()).rows();
    }

    QNetworkAccessManager manager_;
    std::unique_ptr<platform::supabase::SupabaseClient> client;
    std::unique_ptr<AuthRepository> auth;
    std::unique_ptr<ObdRepository> repository;
    LocalBackend backend_;
};

TEST(ObdBackendTest, VehiclesAndTroubleCodesOfOneDriver) {
    const auto backend = localBackend();
    if (!backend) KORVANTA_SKIP_WITHOUT_BACKEND(kNoLocalBackend);
    Driver driver(*backend);

    // Signed out: adding fails, logging writes nothing, recent codes are empty.
    EXPECT_THROW(waitFor(driver.repository->addVehicle(true, "Lada", "Niva", 2020)), StateError);
    waitFor(driver.repository->logDtcEvent(std::nullopt, QStringLiteral("P0301")));
    {
        platform::log::LogCapture quiet;
        EXPECT_TRUE(waitFor(driver.repository->fetchRecentDtc()).isEmpty());
    }

    driver.signIn();
    EXPECT_TRUE(waitFor(driver.repository->fetchVehicles()).isEmpty());
    const UserVehicle first = waitFor(driver.repository->addVehicle(true, QStringLiteral("Lada"), QStringLiteral("Niva"), 2020));
    EXPECT_TRUE(first.isPrimary);
    EXPECT_EQ(first.year, 2020);
    waitFor(driver.repository->addVehicle(false, QStringLiteral("Kia"), QStringLiteral("Rio"), std::nullopt));
    waitFor(driver.repository->addVehicle(false, QString(), QString(), 1999));
    const auto vehicles = waitFor(driver.repository->fetchVehicles());
    ASSERT_EQ(vehicles.size(), 3);
    EXPECT_EQ(vehicles[0].displayName(), QStringLiteral("Lada Niva 2020"));
    EXPECT_TRUE(vehicles[0].isPrimary);
    EXPECT_EQ(vehicles[1].displayName(), QStringLiteral("1999"));  // newest first after the primary
    EXPECT_EQ(vehicles[2].displayName(), QStringLiteral("Kia Rio"));
    EXPECT_EQ(vehicles[2].year, std::nullopt);

    // Three codes: three sessions and three events, each event pointing to its own session.
    const QString advice = QStringLiteral("Проверьте датчики и расходники по коду P0301");
    waitFor(driver.repository->logDtcEvent(advice, QStringLiteral("P0301")));
    waitFor(driver.repository->logDtcEvent(std::nullopt, QStringLiteral("C0035")));
    waitFor(driver.repository->logDtcEvent(std::nullopt, QStringLiteral("p0171")));
    const QJsonArray sessions = driver.rows(ObdRepository::kSessionsTable);
    const QJsonArray events = driver.rows(ObdRepository::kDtcEventsTable);
    ASSERT_EQ(sessions.size(), 3);
    ASSERT_EQ(events.size(), 3);
    QSet<QString> sessionIds;
    for (const QJsonValue& s : sessions) {
        EXPECT_EQ(s.toObject().value("adapter_name").toString(), QStringLiteral("manual"));
        sessionIds.insert(s.toObject().value("id").toString());
    }
    QSet<QString> pointedTo;
    for (const QJsonValue& e : events) pointedTo.insert(e.toObject().value("session_id").toString());
    EXPECT_EQ(pointedTo, sessionIds);

    const auto recent = waitFor(driver.repository->fetchRecentDtc());
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent[0].dtcCode, QStringLiteral("p0171"));  // stored as given, newest first
    EXPECT_EQ(recent[0].description, std::nullopt);
    EXPECT_EQ(recent[2].dtcCode, QStringLiteral("P0301"));
    EXPECT_EQ(recent[2].description, advice);

    // Another driver sees none of it.
    Driver other(*backend);
    other.signIn();
    EXPECT_TRUE(waitFor(other.repository->fetchVehicles()).isEmpty());
    EXPECT_TRUE(waitFor(other.repository->fetchRecentDtc()).isEmpty());
}

TEST(ObdBackendTest, RecentCodesFromAnUnreachableBackendAreEmpty) {
    QNetworkAccessManager manager;
    platform::supabase::SupabaseOptions options;
    options.networkManager = &manager;
    options.secretStore = std::make_shared<platform::supabase::MemorySecretStore>();
    options.autoRefreshToken = false;
    platform::supabase::SupabaseClient client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon"), options);
    ObdRepository repository(&client);
    platform::log::LogCapture quiet;
    EXPECT_TRUE(waitFor(repository.fetchRecentDtc()).isEmpty());
}

}  // namespace
}  // namespace korvanta
