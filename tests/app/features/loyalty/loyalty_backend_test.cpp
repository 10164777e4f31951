// The loyalty repository against the running local backend (label "backend"): a new driver
// signs in with a mailed code, reads the programmes (name descending), adds a card with and
// one without a barcode, reads them back with their programme, synchronises them through the
// "loyalty-sync" function, gets a personal price with savings at a station that publishes
// prices and none where there is no price, deletes a card, and signed out gets no price.
// Skipped unless KORVANTA_BACKEND_ENV names the env file that backend/scripts/start.sh writes.
#include "tests/support/local_backend.h"

#include "features/auth/data/auth_repository.h"
#include "features/loyalty/data/loyalty_repository.h"
#include "platform/async/wait_for.h"
#include "platform/log/log_capture.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using namespace korvanta::testing;

class LoyaltyBackendTest : public LocalBackendClientTest {};

TEST_F(LoyaltyBackendTest, AWalletFromSignInToPersonalPrice) {
    AuthRepository auth(client.get(), QStringLiteral("support@korvanta.app"));
    LoyaltyRepository wallet(client.get());

    // Signed out: no personal price, no card.
    {
        platform::log::LogCapture quiet;
        EXPECT_FALSE(waitFor(wallet.priceForYou(QStringLiteral("00000000-0000-4000-8000-000000000000"))).has_value());
    }
    EXPECT_THROW(waitFor(wallet.addCard("x", std::nullopt, "p", 0, 0, 0)), StateError);

    ASSERT_NO_FATAL_FAILURE(signInWithMailedCode(auth, *backend, uniqueEmail(QStringLiteral("loyalty-test"))));

    // The programmes, by name descending.
    const auto programs = waitFor(wallet.fetchPrograms());
    ASSERT_GE(programs.size(), 2);
    for (qsizetype i = 1; i < programs.size(); ++i) {
        EXPECT_GE(programs[i - 1].name.compare(programs[i].name), 0) << programs[i].name.toStdString();
    }
    const auto find = [&](const QString& programCode) -> const LoyaltyProgram* {
        for (const LoyaltyProgram& p : programs) {
            if (p.code == programCode) return &p;
        }
        return nullptr;
    };
    const LoyaltyProgram* lukoil = find(QStringLiteral("lukoil"));
    const LoyaltyProgram* sber = find(QStringLiteral("sber"));
    ASSERT_TRUE(lukoil && sber);

    // A new driver has no cards; then one without and one with a barcode.
    EXPECT_TRUE(waitFor(wallet.fetchUserCards()).isEmpty());
    waitFor(wallet.addCard(QStringLiteral("Банк"), std::nullopt, sber->id, 5, 0, 0));
    waitFor(wallet.addCard(QStringLiteral("Лукойл ···6789"), QStringLiteral(" 7701 2345 6789 "), lukoil->id, 0, 1.5, 2.5,
                           QStringLiteral("ean13")));
    auto cards = waitFor(wallet.fetchUserCards());
    ASSERT_EQ(cards.size(), 2);
    const UserLoyaltyCard& newest = cards[0];
    EXPECT_EQ(newest.programName, lukoil->name);
    EXPECT_EQ(newest.cardAlias, QStringLiteral("Лукойл ···6789"));
    EXPECT_EQ(newest.barcode, QStringLiteral("7701 2345 6789"));
    EXPECT_EQ(newest.barcodeFormat, QStringLiteral("ean13"));
    EXPECT_EQ(newest.accentColor(), UserLoyaltyCard::accentColorOf(QStringLiteral("#D71920")));
    EXPECT_EQ(newest.discountPercent, 2.5);
    EXPECT_FALSE(cards[1].barcode.has_value());
    EXPECT_EQ(cards[1].barcodeFormat, QStringLiteral("code128"));
    EXPECT_EQ(cards[1].bankCashbackPercent, 5.0);

    // The server function answers for the signed-in driver.
    waitFor(wallet.syncCards());

    // A station that publishes petrol 95: the bank card's cashback saves something.
    const auto priced = waitFor(client->from(QStringLiteral("station_prices"))
                                    .select(QStringLiteral("station_id"))
                                    .eq(QStringLiteral("fuel_type"), QStringLiteral("petrol_95"))
                                    .limit(1)
                                    .execute())
                            .rows();
    ASSERT_EQ(priced.size(), 1);
    const QString stationId = priced.first().toObject().value(QStringLiteral("station_id")).toString();
    const auto price = waitFor(wallet.priceForYou(stationId));
    ASSERT_TRUE(price.has_value());
    EXPECT_GT(price->finalPrice, 0.0);
    EXPECT_GT(price->savings, 0.0);
    // An unknown station gives none.
    {
        platform::log::LogCapture quiet;
        EXPECT_FALSE(waitFor(wallet.priceForYou(QStringLiteral("00000000-0000-4000-8000-000000000000"))).has_value());
    }

    // Delete the newest card.
    waitFor(wallet.deleteCard(newest.id));
    cards = waitFor(wallet.fetchUserCards());
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first().cardAlias, QStringLiteral("Банк"));
    waitFor(auth.signOut());
}

}  // namespace
}  // namespace korvanta
