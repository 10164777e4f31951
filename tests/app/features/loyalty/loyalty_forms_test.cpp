// The card forms' state without widgets: the programme the sheet preselects from a scan, the
// alias it suggests and replaces, percentages typed with a comma, what a save stores from the
// dialog and from the sheet, a failed save, and a failed sync after the card was stored.
#include "tests/app/features/loyalty/loyalty_test_support.h"

#include "features/loyalty/presentation/providers/loyalty_providers.h"
#include "features/loyalty/presentation/state/loyalty_card_form_state.h"
#include "platform/log/log_capture.h"

#include <QSignalSpy>

namespace korvanta {
namespace {

using testing::FakeLoyaltyRepository;
using testing::waitUntil;

// Builds form states over a container whose loyalty repository is the shared fake, so each test
// reads and sets the fake's added cards, sync calls and failure flags directly.
class LoyaltyFormTest : public ::testing::Test {
protected:
    // With a scan the state is set up as the sheet, preselected from the scanned code; without one
    // it is the dialog's empty form. Both get the fake's programmes.
    std::unique_ptr<LoyaltyCardFormState> form(std::optional<LoyaltyBarcodeScan> scan = std::nullopt) {
        return std::make_unique<LoyaltyCardFormState>(container, repository->programs, scan);
    }

    testing::LoyaltyUiEnvironment environment;
    std::shared_ptr<FakeLoyaltyRepository> repository = std::make_shared<FakeLoyaltyRepository>();
    ProviderContainer container{std::vector<platform::state::Override>{
        loyaltyRepositoryProvider.overrideWithValue(std::static_pointer_cast<LoyaltyRepository>(repository))}};
};

TEST_F(LoyaltyFormTest, TheSheetPreselectsFromTheScan) {
    const auto lukoil = form(parseLoyaltyBarcode("7701 2345 6789", "ean13"));
    // The scanned number picks "p-luk", and the suggested alias ends in its last four digits,
    // 6789; the percentages are that programme's, as texts with one decimal, and bank cashback
    // starts at "0".
    EXPECT_EQ(lukoil->selectedProgramId, "p-luk");
    EXPECT_EQ(lukoil->alias, QStringLiteral("Лукойл ···6789"));
    EXPECT_EQ(lukoil->discount, "3.0");
    EXPECT_EQ(lukoil->cashback, "1.5");
    EXPECT_EQ(lukoil->bankCashback, "0");

    // No programme code, or one no programme has: the first programme.
    for (const char* raw : {"0000 1111", "tinkoff 5536"}) {
        // Neither number names a known programme code, so both fall back to the first programme,
        // "p-tat".
        const auto other = form(parseLoyaltyBarcode(raw, "qrCode"));
        EXPECT_EQ(other->selectedProgramId, "p-tat") << raw;
        EXPECT_TRUE(other->alias.startsWith(QStringLiteral("Татнефть ···"))) << raw;
    }

    // The dialog starts on the first programme with empty texts and zero percentages.
    const auto dialog = form();
    EXPECT_EQ(dialog->selectedProgramId, "p-tat");
    EXPECT_TRUE(dialog->alias.isEmpty());
    EXPECT_EQ(dialog->discount, "0");
}

TEST_F(LoyaltyFormTest, ChangingTheProgrammeReplacesOnlyASuggestedAlias) {
    const auto sheet = form(parseLoyaltyBarcode("7701 2345 6789", "ean13"));
    sheet->setBankCashback("4");
    // Switching programme rewrites the suggested alias and that programme's discount and cashback,
    // here "0.0" and "0.5", but keeps the bank cashback the user typed.
    sheet->selectProgram("p-sber");
    EXPECT_EQ(sheet->alias, QStringLiteral("СберСпасибо ···6789"));
    EXPECT_EQ(sheet->discount, "0.0");
    EXPECT_EQ(sheet->cashback, "0.5");
    EXPECT_EQ(sheet->bankCashback, "4") << "the bank cashback stays";

    sheet->setAlias(QStringLiteral("Моя карта"));
    // Once the user has typed an alias, a programme change leaves it alone.
    sheet->selectProgram("p-tat");
    EXPECT_EQ(sheet->alias, QStringLiteral("Моя карта"));
    sheet->setAlias(QString());
    sheet->selectProgram("p-luk");
    EXPECT_EQ(sheet->alias, QStringLiteral("Лукойл ···6789")) << "an empty alias is suggested again";

    // The dialog only changes the selection.
    const auto dialog = form();
    dialog->setDiscount("7");
    // Without a scan, selecting a programme touches neither the typed discount nor the empty
    // alias.
    dialog->selectProgram("p-luk");
    EXPECT_EQ(dialog->discount, "7");
    EXPECT_TRUE(dialog->alias.isEmpty());
}

TEST_F(LoyaltyFormTest, ReadingPercentages) {
    // Comma and point both mark decimals and spaces are trimmed; text that is not one plain
    // number, including "inf" and "1,2,3", reads as 0, while a negative number passes through
    // unchanged.
    const std::pair<const char*, double> cases[] = {
        {"2,5", 2.5}, {"2.5", 2.5}, {" 3 ", 3.0}, {"abc", 0.0}, {"", 0.0}, {"1,2,3", 0.0}, {"inf", 0.0}, {"-1", -1.0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(LoyaltyCardFormState::readPercent(text), value) << text;
    EXPECT_EQ(LoyaltyCardFormState::percentText(3), "3.0");
}

TEST_F(LoyaltyFormTest, TheDialogStoresWhatWasTyped) {
    const auto dialog = form();
    QSignalSpy closed(dialog.get(), &LoyaltyCardFormState::closeRequested);
    QSignalSpy notices(dialog.get(), &LoyaltyCardFormState::notice);
    dialog->selectProgram("p-luk");
    dialog->setAlias(QStringLiteral("  Основная  "));
    dialog->setDiscount("2,5");
    dialog->setCashback("abc");
    dialog->setBankCashback("1");
    // Save trims the alias, reads unparseable cashback as 0, stores no barcode when the field is
    // empty and code128 as the format, then syncs once and sends the card_added notice before
    // closing.
    dialog->save();
    ASSERT_TRUE(waitUntil([&] { return closed.size() == 1; }));
    ASSERT_EQ(repository->added.size(), 1);
    const auto& card = repository->added.first();
    EXPECT_EQ(card.alias, QStringLiteral("Основная"));
    EXPECT_FALSE(card.barcode.has_value()) << "an empty barcode field stores no barcode";
    EXPECT_EQ(card.programId, "p-luk");
    EXPECT_EQ(card.discount, 2.5);
    EXPECT_EQ(card.cashback, 0.0);
    EXPECT_EQ(card.bankCashback, 1.0);
    EXPECT_EQ(card.format, "code128");
    EXPECT_EQ(repository->syncCalls, 1);
    EXPECT_EQ(notices.last().first().toString(), environment.t("loyalty.card_added"));

    const auto typed = form();
    typed->setBarcode("  4276 0000  ");
    typed->save();
    ASSERT_TRUE(waitUntil([&] { return repository->added.size() == 2; }));
    // A typed barcode is trimmed at both ends but keeps its inner spaces, and still gets code128.
    EXPECT_EQ(repository->added.last().barcode, QString("4276 0000"));
    EXPECT_EQ(repository->added.last().format, "code128");
}

TEST_F(LoyaltyFormTest, TheSheetStoresTheScanWithItsFormatAndReloadsTheCards) {
    container.read(userLoyaltyCardsProvider);
    // Reading the card list first makes one fetch; the listener below keeps it watched, so a
    // reload after the save shows as cardCalls reaching 2.
    ASSERT_TRUE(waitUntil([&] { return repository->cardCalls == 1; }));
    const auto sheet = form(parseLoyaltyBarcode(" 4607001774419 ", "ean13"));
    QSignalSpy closed(sheet.get(), &LoyaltyCardFormState::closeRequested);
    auto subscription = container.listen(userLoyaltyCardsProvider, [](const auto&) {});
    sheet->save();
    sheet->save();  // a second press while the first runs
    // However many presses, one close and one stored card with the trimmed scan and its ean13
    // format.
    ASSERT_TRUE(waitUntil([&] { return closed.size() == 1; }));
    ASSERT_EQ(repository->added.size(), 1);
    EXPECT_EQ(repository->added.first().barcode, QString("4607001774419"));
    EXPECT_EQ(repository->added.first().format, "ean13");
    EXPECT_TRUE(waitUntil([&] { return repository->cardCalls == 2; })) << "the card lists reload";
}

TEST_F(LoyaltyFormTest, AFailedSaveKeepsTheFormOpen) {
    repository->failAdd = true;
    const auto sheet = form(parseLoyaltyBarcode("123456", "qrCode"));
    QSignalSpy closed(sheet.get(), &LoyaltyCardFormState::closeRequested);
    QSignalSpy notices(sheet.get(), &LoyaltyCardFormState::notice);
    sheet->save();
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 1; }));
    // The error notice joins the translated common error with the failure's own message; the form
    // stays open, saving drops back to false and no sync runs.
    EXPECT_EQ(notices.first().first().toString(), environment.t("common.error") + ": Bad state: Not authenticated");
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_FALSE(sheet->saving);
    EXPECT_EQ(repository->syncCalls, 0);

    repository->failAdd = false;  // and it can be tried again
    sheet->save();
    ASSERT_TRUE(waitUntil([&] { return closed.size() == 1; }));
}

TEST_F(LoyaltyFormTest, AFailedSyncAfterStoringClosesAndNeverStoresTwice) {
    // The sync fails after the card is stored: the form still closes with the card_added notice,
    // and stored then keeps a repeat save from adding or syncing again.
    repository->failSync = true;
    platform::log::LogCapture capture;
    const auto sheet = form(parseLoyaltyBarcode("7701 2345 6789", "ean13"));
    QSignalSpy closed(sheet.get(), &LoyaltyCardFormState::closeRequested);
    QSignalSpy notices(sheet.get(), &LoyaltyCardFormState::notice);
    sheet->save();
    ASSERT_TRUE(waitUntil([&] { return closed.size() == 1; }));
    EXPECT_EQ(notices.last().first().toString(), environment.t("loyalty.card_added"));
    EXPECT_TRUE(sheet->stored);
    sheet->save();
    QTest::qWait(20);
    EXPECT_EQ(repository->added.size(), 1);
    EXPECT_EQ(repository->syncCalls, 1);
}

}  // namespace
}  // namespace korvanta
