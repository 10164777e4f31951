// Test support for the loyalty views: an in-memory repository standing in for the backend
// (programmes, cards that adding and deleting change, switchable failures, call records), the
// application's Russian texts, the theme, and a helper that waits on the event loop.
#pragma once

#include "features/loyalty/data/loyalty_repository.h"
#include "platform/core/exception.h"
#include "platform/state/state.h"
#include "tests/support/event_wait.h"
#include "tests/support/ui_environment.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvanta::testing {

// Records the arguments of one addCard call, in the order they were passed, so a test can check
// what the form sent: the format, the parsed bank cashback and the programme id.
struct AddedCard {
    QString alias;
    std::optional<QString> barcode;
    QString programId;
    double bankCashback = 0;
    double cashback = 0;
    double discount = 0;
    QString format;
};

// Each override increments its counter, where one exists, before anything else. It then throws if
// its fail flag is set, and otherwise reads or changes the lists below. Tests set these public
// fields directly, before or between calls, to steer the views.
class FakeLoyaltyRepository : public LoyaltyRepository {
public:
    // Tests depend on this order and on the ids: the first entry is the one the add dialog
    // preselects, the count of three is checked in the dialog's combo box, and "p-luk" is the id
    // the hub's manual entry must save.
    QList<LoyaltyProgram> programs{{"p-tat", "tatneft", QStringLiteral("Татнефть"), 2, 1},
                                   {"p-sber", "sber", QStringLiteral("СберСпасибо"), 0, 0.5},
                                   {"p-luk", "lukoil", QStringLiteral("Лукойл"), 3, 1.5}};
    // Starts empty, so screens first show their empty text; addCard puts new cards at the front
    // and deleteCard removes cards by id.
    QList<UserLoyaltyCard> cards;
    // Each flag is checked before its method changes any list, so a failing call leaves cards,
    // added and deleted as they were.
    bool failPrograms = false;
    bool failAdd = false;
    bool failSync = false;
    bool failDelete = false;
    // Only fetchPrograms, fetchUserCards, syncCards and priceForYou are counted; adding and
    // deleting are observed through added and deleted instead.
    int programCalls = 0;
    int cardCalls = 0;
    int syncCalls = 0;
    int priceCalls = 0;
    QList<AddedCard> added;
    QStringList deleted;
    // Returned as it stands by every priceForYou call; left empty, the fake reports no price.
    std::optional<PriceForYouResult> price;

    Task<QList<LoyaltyProgram>> fetchPrograms() override {
        // Counted before the failure check, so a failed load still counts; the add-dialog test
        // waits for programCalls to reach 1 while loads fail.
        ++programCalls;
        if (failPrograms) throw PostgrestException(QStringLiteral("programmes down"));
        co_return programs;
    }
    Task<QList<UserLoyaltyCard>> fetchUserCards() override {
        ++cardCalls;
        co_return cards;
    }
    // Builds the card the backend would return. Its id is "card-N", where N is the number of adds
    // including this one, so the first add gives "card-1". The programme name is looked up by id,
    // and an unknown id leaves the name at its default.
    Task<void> addCard(QString alias, std::optional<QString> barcode, QString programId, double bank, double cash,
                       double disc, QString format) override {
        if (failAdd) throw StateError(QStringLiteral("Not authenticated"));
        added.append({alias, barcode, programId, bank, cash, disc, format});
        UserLoyaltyCard card;
        card.id = QStringLiteral("card-%1").arg(added.size());
        // The loop does not stop at the first hit, so with duplicate ids the last matching
        // programme's name is used.
        for (const LoyaltyProgram& p : programs) {
            if (p.id == programId) card.programName = p.name;
        }
        card.cardAlias = alias;
        card.discountPercent = disc;
        card.cashbackPercent = cash;
        card.bankCashbackPercent = bank;
        // A barcode of spaces only, such as "  ", counts as none: both barcode and format then
        // keep their defaults. Otherwise the trimmed text is stored.
        if (barcode && !barcode->trimmed().isEmpty()) {
            card.barcode = barcode->trimmed();
            card.barcodeFormat = format;
        }
        card.logoColor = QStringLiteral("#C62828");
        // Prepended, so the newest card comes first, in the same new-before-old order the screen
        // test expects from the repository.
        cards.prepend(card);
        co_return;
    }
    // The id is recorded even when no card matches. removeIf drops every card with that id, so
    // duplicates all go at once.
    Task<void> deleteCard(QString id) override {
        // Thrown before the id is recorded, which lets the delete test check that a refused delete
        // leaves deleted empty.
        if (failDelete) throw PostgrestException(QStringLiteral("delete refused"));
        deleted.append(id);
        cards.removeIf([&](const UserLoyaltyCard& c) { return c.id == id; });
        co_return;
    }
    // Only counts and can fail; the cards list is never changed by a sync.
    Task<void> syncCards() override {
        ++syncCalls;
        if (failSync) throw FunctionException(500, QJsonValue(QStringLiteral("sync down")));
        co_return;
    }
    // The station argument is ignored, so every station gets the same price. The label tests use
    // priceCalls to see whether two labels shared one call.
    Task<std::optional<PriceForYouResult>> priceForYou(QString) override {
        ++priceCalls;
        co_return price;
    }
};

// Sets only the id, programme name, barcode, format and logo colour. Percentages keep
// UserLoyaltyCard's defaults, so tests set them on the returned copy.
inline UserLoyaltyCard sampleCard(QString id, QString program, std::optional<QString> barcode, QString format) {
    UserLoyaltyCard card;
    card.id = std::move(id);
    card.programName = std::move(program);
    card.barcode = std::move(barcode);
    card.barcodeFormat = std::move(format);
    card.logoColor = QStringLiteral("#2E7D32");
    return card;
}

// QTest::qWaitFor processes events between checks until the condition holds or the timeout passes.
// It returns false on timeout, so ASSERT_TRUE fails rather than the test hanging.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = test::kEventWaitMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Texts, theme and reduced motion for the run of one test.
class LoyaltyUiEnvironment : public UiEnvironment {
public:
    // The translations are located through KORVANTA_LOYALTY_TRANSLATIONS, a macro given at build
    // time.
    LoyaltyUiEnvironment() : UiEnvironment(QStringLiteral(KORVANTA_LOYALTY_TRANSLATIONS)) {}
};

}  // namespace korvanta::testing
