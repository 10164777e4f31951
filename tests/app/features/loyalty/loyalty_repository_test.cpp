// The loyalty repository against a recording backend: the exact requests (programmes by name
// descending, the cards' select with the embedded programme and the user filter, the insert's
// keys in order with and without metadata, the delete, the sync body) and the answers (the
// personal price with and without savings, an error answer, a failure, signed out).
#include "tests/app/shared/repositories/stations/fake_backend.h"

#include "features/loyalty/data/loyalty_repository.h"
#include "platform/core/exception.h"
#include "platform/log/log_capture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

using platform::async::waitFor;
using namespace korvanta::testing;

// The signed-in user id that start() uses by default; the user filter on card reads, the insert
// body and the sync body are all compared against it.
const QString kUser = QStringLiteral("11111111-2222-3333-4444-555555555555");

// Each test registers its backend handlers and then calls start(); until start() runs, repository
// is null. A handler may be replaced after start(), and later calls then get the new reply.
class LoyaltyRepositoryTest : public ::testing::Test {
protected:
    // backend.start must run first, because the repository is built on backend.client. An empty
    // userId, as in SignedOut, leaves no user signed in.
    void start(const QString& userId = kUser) {
        backend.start(userId);
        repository = std::make_unique<LoyaltyRepository>(backend.client.get());
    }
    // Keeps only the recorded requests to path with the given HTTP method, in recorded order, so
    // at(n) is the n-th such call. For example, the n-th POST is the n-th card insert.
    QList<RecordedRequest> requests(const QString& path, const QByteArray& method) const {
        QList<RecordedRequest> found;
        for (const RecordedRequest& r : backend.requestsTo(path)) {
            if (r.method == method) found.append(r);
        }
        return found;
    }

    // Declared before repository, so it is destroyed after it: the repository holds
    // backend.client's raw pointer until its own destruction.
    FakeBackend backend;
    std::unique_ptr<LoyaltyRepository> repository;
};

TEST_F(LoyaltyRepositoryTest, ProgrammesComeByNameDescending) {
    // The fake returns rows in the order written here, not sorted. The test therefore checks the
    // order query for the sorting and expects the repository to keep the reply's order.
    backend.onTable("loyalty_programs", [](const RecordedRequest&) {
        return jsonReply(QJsonArray{QJsonObject{{"id", "p2"}, {"code", "tatneft"}, {"name", "Татнефть"}},
                                    QJsonObject{{"id", "p1"}, {"code", "lukoil"}, {"name", "Лукойл"},
                                                {"default_discount_percent", 3}}});
    });
    start();
    const auto programs = waitFor(repository->fetchPrograms());
    ASSERT_EQ(programs.size(), 2);
    EXPECT_EQ(programs[0].code, "tatneft");
    EXPECT_EQ(programs[1].defaultDiscountPercent, 3.0);
    const auto request = backend.requestsTo("/rest/v1/loyalty_programs").first();
    EXPECT_EQ(queryValue(request, "select"), "*");
    // PostgREST ordering syntax: by name, descending, with null names last.
    EXPECT_EQ(queryValue(request, "order"), "name.desc.nullslast");

    // A row the reader refuses fails the whole list.
    backend.onTable("loyalty_programs", [](const RecordedRequest&) {
        // The row has no "code", which LoyaltyProgram::fromJson refuses. One bad row makes the
        // whole fetch throw, rather than being skipped.
        return jsonReply(QJsonArray{QJsonObject{{"id", "p1"}, {"name", "no code"}}});
    });
    EXPECT_THROW(waitFor(repository->fetchPrograms()), FormatException);
}

TEST_F(LoyaltyRepositoryTest, CardsWithTheirProgrammeForTheSignedInUser) {
    backend.onTable("user_loyalty_cards", [](const RecordedRequest&) {
        // The embedded loyalty_programs object gives the card its programme name, and metadata
        // gives its barcode, as in UserLoyaltyCard::fromJson.
        return jsonReply(QJsonArray{QJsonObject{{"id", "c1"}, {"program_id", "p1"}, {"card_alias", "A"},
                                                {"loyalty_programs", QJsonObject{{"code", "lukoil"}, {"name", "Лукойл"},
                                                                                 {"logo_color", "#D32F2F"}}},
                                                {"metadata", QJsonObject{{"barcode", "123"}}}}});
    });
    start();
    const auto cards = waitFor(repository->fetchUserCards());
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].programName, "Лукойл");
    EXPECT_EQ(cards[0].barcode, QString("123"));
    const auto request = backend.requestsTo("/rest/v1/user_loyalty_cards").first();
    // The select asks PostgREST to embed three columns of the related programme in each card row.
    EXPECT_EQ(queryValue(request, "select"), "*,loyalty_programs(code,name,logo_color)");
    EXPECT_EQ(queryValue(request, "order"), "created_at.desc.nullslast");
    // Cards are filtered to the signed-in user with PostgREST's eq. operator.
    EXPECT_EQ(queryValue(request, "user_id"), "eq." + kUser);

    // A backend error reply on the table surfaces as a PostgrestException.
    backend.onTable("user_loyalty_cards", [](const RecordedRequest&) { return backendError("denied"); });
    EXPECT_THROW(waitFor(repository->fetchUserCards()), PostgrestException);
}

TEST_F(LoyaltyRepositoryTest, AddWithAndWithoutBarcode) {
    // An insert is answered with 201 and no body, which addCard accepts.
    backend.onTable("user_loyalty_cards", [](const RecordedRequest&) { return jsonReply(QJsonValue(), 201); });
    start();
    struct Case {
        const char* what;
        std::optional<QString> barcode;
        std::optional<QString> format;
        std::optional<QString> storedFormat;  // none: no metadata at all
    };
    // A blank barcode counts as none: no metadata, even with a format. A barcode typed without a
    // format is stored as code128. Stored barcodes are trimmed, as in " 7701 2345 " → "7701 2345".
    const Case cases[] = {
        {"no barcode", std::nullopt, std::nullopt, std::nullopt},
        {"blank barcode", QString("   "), QString("ean13"), std::nullopt},
        {"typed barcode", QString(" 7701 2345 "), std::nullopt, QString("code128")},
        {"scanned barcode", QString("4607001774419"), QString("ean13"), QString("ean13")},
    };
    // Each case sends exactly one POST, so index picks that case's insert from the recorded list.
    int index = 0;
    for (const Case& c : cases) {
        if (c.format) {
            // The three numbers are positional. The asserts below show 5 going to
            // bank_cashback_percent, 1.5 to cashback_percent and 2.5 to discount_percent.
            waitFor(repository->addCard(" Моя ", c.barcode, "p1", 5, 1.5, 2.5, *c.format));
        } else {
            waitFor(repository->addCard(" Моя ", c.barcode, "p1", 5, 1.5, 2.5));
        }
        const auto insert = requests("/rest/v1/user_loyalty_cards", "POST").at(index++);
        // The insert's keys are sent in this fixed order, with metadata last and only when a
        // barcode is stored.
        QStringList expectedKeys{"user_id", "program_id", "card_alias", "discount_percent", "cashback_percent",
                                 "bank_cashback_percent"};
        if (c.storedFormat) expectedKeys << "metadata";
        EXPECT_EQ(bodyKeys(insert), expectedKeys) << c.what;
        const QJsonObject row = bodyObject(insert);
        EXPECT_EQ(row.value("user_id").toString(), kUser);
        // The repository sends the alias untouched, surrounding spaces included.
        EXPECT_EQ(row.value("card_alias").toString(), " Моя ") << "the callers trim the alias";
        EXPECT_EQ(row.value("discount_percent").toDouble(), 2.5);
        EXPECT_EQ(row.value("cashback_percent").toDouble(), 1.5);
        EXPECT_EQ(row.value("bank_cashback_percent").toDouble(), 5.0);
        if (c.storedFormat) {
            const QJsonObject metadata = row.value("metadata").toObject();
            EXPECT_EQ(metadata.value("barcode").toString(), c.barcode->trimmed()) << c.what;
            EXPECT_EQ(metadata.value("barcode_format").toString(), *c.storedFormat) << c.what;
            // The scan time is written in UTC, so the timestamp string ends with 'Z'.
            EXPECT_TRUE(metadata.value("scanned_at").toString().endsWith('Z')) << c.what;
            // The metadata key order is checked on the raw bytes, because parsing into a
            // QJsonObject does not keep the order the keys were sent in. Searching for the quoted
            // "\"barcode\"" cannot match "barcode_format".
            const QByteArray body = insert.body;
            EXPECT_LT(body.indexOf("\"barcode\""), body.indexOf("\"barcode_format\""));
            EXPECT_LT(body.indexOf("\"barcode_format\""), body.indexOf("\"scanned_at\""));
        }
    }
}

TEST_F(LoyaltyRepositoryTest, DeleteAndSync) {
    // A delete is answered with 204 and an empty body.
    backend.onTable("user_loyalty_cards", [](const RecordedRequest&) { return CannedResponse::json(204, ""); });
    // The edge function is matched by its full path, not through onTable.
    backend.handlers.insert("/functions/v1/loyalty-sync",
                            [](const RecordedRequest&) { return jsonReply(QJsonObject{{"ok", true}}); });
    start();
    waitFor(repository->deleteCard("c-9"));
    const auto removal = requests("/rest/v1/user_loyalty_cards", "DELETE");
    ASSERT_EQ(removal.size(), 1);
    // The card to delete is chosen with an eq. filter on id.
    EXPECT_EQ(queryValue(removal.first(), "id"), "eq.c-9");

    waitFor(repository->syncCards());
    const auto sync = backend.requestsTo("/functions/v1/loyalty-sync");
    ASSERT_EQ(sync.size(), 1);
    // The sync body carries only the user id.
    EXPECT_EQ(bodyObject(sync.first()), (QJsonObject{{"user_id", kUser}}));

    backend.handlers.insert("/functions/v1/loyalty-sync",
                            [](const RecordedRequest&) { return jsonReply(QJsonObject{{"error", "x"}}, 500); });
    EXPECT_THROW(waitFor(repository->syncCards()), FunctionException);
}

TEST_F(LoyaltyRepositoryTest, PersonalPrice) {
    // answer and status are captured by reference, so each case changes the reply without
    // registering the handler again.
    QJsonValue answer;
    int status = 200;
    backend.onRpc("rpc_price_for_you", [&](const RecordedRequest&) { return jsonReply(answer, status); });
    start();
    struct Case {
        const char* what;
        QJsonValue answer;
        int status;
        std::optional<PriceForYouResult> expected;
    };
    // Every answer that is not a usable object gives nullopt and never throws. This covers a
    // non-null "error", a list, a field of the wrong type and a failure status. Reading the same
    // bad field with PriceForYouResult::fromJson directly throws.
    const Case cases[] = {
        {"with savings", QJsonObject{{"error", QJsonValue()}, {"final_price", 51.9}, {"savings", 1.2}}, 200,
         PriceForYouResult{51.9, 1.2}},
        {"no savings", QJsonObject{{"final_price", 55}, {"savings", 0}}, 200, PriceForYouResult{55, 0}},
        {"no final price", QJsonObject{{"savings", 1}}, 200, PriceForYouResult{0, 1}},
        {"error answer", QJsonObject{{"error", "price_not_available"}}, 200, std::nullopt},
        {"a list", QJsonArray{QJsonObject{{"final_price", 1}}}, 200, std::nullopt},
        {"a bad field", QJsonObject{{"final_price", "x"}}, 200, std::nullopt},
        {"a failure", QJsonObject{{"message", "boom"}}, 400, std::nullopt},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        status = c.status;
        // A fresh capture per case holds whatever the failing cases log.
        platform::log::LogCapture capture;
        EXPECT_EQ(waitFor(repository->priceForYou("st-1")), c.expected) << c.what;
    }
    // priceForYou takes only the station. The fuel type in the body, petrol_95, is supplied by the
    // repository itself.
    const auto call = backend.rpcCalls("rpc_price_for_you").first();
    EXPECT_EQ(bodyKeys(call), (QStringList{"p_station_id", "p_fuel_type"}));
    EXPECT_EQ(bodyObject(call), (QJsonObject{{"p_station_id", "st-1"}, {"p_fuel_type", "petrol_95"}}));
}

TEST_F(LoyaltyRepositoryTest, SignedOut) {
    backend.onTable("user_loyalty_cards", [](const RecordedRequest&) { return jsonReply(QJsonArray{}); });
    // An empty user id means signed out.
    start(QString());
    try {
        // addCard refuses at once with StateError "Not authenticated", before any request is sent.
        waitFor(repository->addCard("A", QString("1"), "p1", 0, 0, 0));
        ADD_FAILURE() << "added without a user";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), "Not authenticated");
    }
    // With no user, syncCards completes without error and sends nothing.
    waitFor(repository->syncCards());  // silent
    // The card read is still sent, but with an empty user_id value, and it yields an empty list.
    EXPECT_TRUE(waitFor(repository->fetchUserCards()).isEmpty());
    EXPECT_EQ(queryValue(backend.requestsTo("/rest/v1/user_loyalty_cards").first(), "user_id"), "");
    // The whole server saw one request, so neither the insert nor the sync went out.
    EXPECT_EQ(backend.server.requests().size(), 1) << "only the card read reached the backend";

    // Without a backend client at all.
    LoyaltyRepository none(nullptr);
    // With a null client, fetchPrograms throws, while priceForYou below returns nullopt.
    EXPECT_THROW(waitFor(none.fetchPrograms()), Exception);
    platform::log::LogCapture capture;
    EXPECT_FALSE(waitFor(none.priceForYou("st")).has_value());
}

}  // namespace
}  // namespace korvanta
