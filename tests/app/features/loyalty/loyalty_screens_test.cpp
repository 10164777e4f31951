// The loyalty screens' card lists, the hub's manual entry opening the save sheet with its
// programme preselected, and the add dialog's programme loading.
#include "tests/app/features/loyalty/loyalty_views_fixture.h"

namespace korvanta {
namespace {

// ---- screens -----------------------------------------------------------------------------

TEST_F(LoyaltyViewsTest, EmptyWalletsAndTheCardsInOrder) {
    auto* hub = window.place(new LoyaltyHubScreen(container));
    // The status text is set only once the asynchronous card load finishes, so the test waits for
    // it.
    ASSERT_TRUE(waitUntil([&] { return !hub->cardList()->statusText().isEmpty(); }));
    EXPECT_EQ(hub->cardList()->statusText(), environment.t("loyalty.empty"));
    // With no cards, the cards screen below does show an add button.
    EXPECT_EQ(hub->cardList()->addButton(), nullptr) << "the hub offers no add button under the empty text";
    EXPECT_EQ(hub->scanner()->height(), LoyaltyHubScreen::kScannerHeight);
    // Each screen is deleted before the next one is placed, so the window holds one at a time.
    delete hub;

    auto* cards = window.place(new LoyaltyCardsScreen(container));
    ASSERT_TRUE(waitUntil([&] { return !cards->cardList()->statusText().isEmpty(); }));
    ASSERT_NE(cards->cardList()->addButton(), nullptr);
    EXPECT_EQ(cards->scanner()->height(), LoyaltyCardsScreen::kScannerHeight);
    delete cards;

    // The sample cards are given newest first, and the screen must keep that order.
    repository->cards = {sampleCard("new", "A", std::nullopt, "code128"), sampleCard("old", "B", std::nullopt, "code128")};
    // Without invalidating, the provider would keep the empty list read by the earlier screens.
    container.invalidate(userLoyaltyCardsProvider);
    auto* filled = window.place(new LoyaltyCardsScreen(container));
    ASSERT_TRUE(waitUntil([&] { return filled->cardList()->cards().size() == 2; }));
    QStringList order;
    // The flip cards' ids are collected in the order findChildren lists them.
    for (QWidget* w : filled->cardList()->findChildren<QWidget*>()) {
        if (auto* c = qobject_cast<LoyaltyFlipCard*>(w)) order.append(c->card().id);
    }
    EXPECT_EQ(order, (QStringList{"new", "old"}));
    EXPECT_NE(filled->cardList()->addButton(), nullptr) << "an outlined add button follows the cards";
}

TEST_F(LoyaltyViewsTest, ManualEntryOnTheHubOpensTheSheetWithTheProgrammeAndStoresTheCard) {
    auto* hub = window.place(new LoyaltyHubScreen(container));
    QTest::keyClicks(hub->manualField()->field(), "7701 2345 6789");
    QTest::keyClick(hub->manualField()->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return overlays().size() == 1; }));
    auto* panel = qobject_cast<LoyaltyCardFormPanel*>(overlays().first()->panel());
    ASSERT_NE(panel, nullptr);
    // Manual entry on the hub opens a sheet, while the add dialog opens in dialog placement.
    EXPECT_EQ(overlays().first()->placement(), LoyaltyOverlay::Placement::sheet);
    // The 7701 prefix preselects the lukoil programme, shown by its name.
    EXPECT_EQ(panel->programBox()->currentText(), QStringLiteral("Лукойл"));
    // The suggested alias is the programme name, the mark and the last four digits: "7701 2345
    // 6789" gives "Лукойл ···6789".
    EXPECT_EQ(panel->aliasField()->text(), QStringLiteral("Лукойл ···6789"));
    // The discount field is filled from the selected programme's default.
    EXPECT_EQ(panel->discountField()->text(), "3.0");
    EXPECT_EQ(panel->findChild<QLabel*>("loyaltyScanRaw")->text(), "7701 2345 6789");

    panel->bankCashbackField()->clear();
    // A comma decimal is accepted: "2,5" is stored as 2.5.
    QTest::keyClicks(panel->bankCashbackField(), "2,5");
    QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlays().isEmpty(); }));
    ASSERT_EQ(repository->added.size(), 1);
    EXPECT_EQ(repository->added.first().format, "manual");
    EXPECT_EQ(repository->added.first().bankCashback, 2.5);
    EXPECT_EQ(repository->added.first().programId, "p-luk");
    // After saving, the card list reloads and shows the stored card.
    ASSERT_TRUE(waitUntil([&] { return hub->cardList()->cards().size() == 1; }));
    EXPECT_EQ(notices().last()->text(), environment.t("loyalty.card_added"));
}

// The number and alias fields stop at their limit and say so once it is reached; the sheet
// shows a longest number whole, broken over lines inside the sheet.
TEST_F(LoyaltyViewsTest, LongNumbersAreToldTheirLimitAndShownWhole) {
    // The limit text is the translation with the limit put in as "max".
    const auto limitLine = [&](int max) { return environment.t("loyalty.length_limit", {{"max", QString::number(max)}}); };
    // The screenshot goes to KORVANTA_TEST_TMP, or to the temp directory when that is unset.
    const auto save = [&](const QString& name) {  // a picture to look at
        window.grab().save(QDir(qEnvironmentVariable("KORVANTA_TEST_TMP", QDir::tempPath())).filePath(name));
    };
    auto* hub = window.place(new LoyaltyHubScreen(container));
    QLineEdit* manual = hub->manualField()->field();
    auto* manualLimit = hub->manualField()->findChild<QLabel*>("loyaltyManualBarcodeLimit");
    ASSERT_NE(manualLimit, nullptr);
    // "7701" repeated a quarter of the limit times gives a number up to the limit long.
    const QString number = QString("7701").repeated(kLoyaltyNumberMaxLength / 4);
    QTest::keyClicks(manual, number.left(kLoyaltyNumberMaxLength - 1));
    EXPECT_FALSE(manualLimit->isVisible());
    // The "1" takes the last free place and the "2" is refused, which makes the limit line appear.
    QTest::keyClicks(manual, "12");  // the last one that fits, and one more
    EXPECT_EQ(manual->text(), number.left(kLoyaltyNumberMaxLength - 1) + "1");
    EXPECT_TRUE(manualLimit->isVisible());
    EXPECT_EQ(manualLimit->text(), limitLine(kLoyaltyNumberMaxLength));
    // Dropping below the limit hides the line again.
    QTest::keyClick(manual, Qt::Key_Backspace);
    EXPECT_FALSE(manualLimit->isVisible());

    // setText puts in the full number at once, without typing it.
    manual->setText(number);
    QTest::keyClick(manual, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return overlays().size() == 1; }));
    auto* panel = qobject_cast<LoyaltyCardFormPanel*>(overlays().first()->panel());
    ASSERT_NE(panel, nullptr);
    // The wait lets the sheet lay out, so the label has broken its text into lines.
    QTest::qWait(50);
    auto* raw = panel->findChild<ElidedLinesLabel*>("loyaltyScanRaw");
    ASSERT_NE(raw, nullptr);
    const QStringList lines = raw->text().split('\n');
    EXPECT_GT(lines.size(), 1);
    // Joined back together, the lines give the full number with nothing elided.
    EXPECT_EQ(lines.join(QString()), number) << "the whole number, without an ellipsis";
    const QFontMetrics metrics(raw->font());
    // Every line fits inside the label's contents, and below, neither the label nor the panel
    // reaches past the window's right edge.
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), raw->contentsRect().width());
    EXPECT_LE(raw->mapTo(&window, QPoint(raw->width(), 0)).x(), window.width());
    EXPECT_LE(panel->mapTo(&window, QPoint(panel->width(), 0)).x(), window.width());
    save("loyalty_sheet_long_number.png");
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    // Cancel closes the overlay at once, with no wait.
    ASSERT_TRUE(overlays().isEmpty());

    // The add dialog: the number and the alias fields, each at its own limit.
    hub->openAddDialog();
    ASSERT_TRUE(waitUntil([&] { return overlays().size() == 1; }));
    auto* dialog = qobject_cast<LoyaltyCardFormPanel*>(overlays().first()->panel());
    const struct {
        const char* field;
        int max;
    } fields[] = {{"loyaltyBarcode", kLoyaltyNumberMaxLength}, {"loyaltyAlias", kLoyaltyAliasMaxLength}};
    for (const auto& [name, max] : fields) {
        SCOPED_TRACE(name);
        auto* field = dialog->findChild<QLineEdit*>(name);
        auto* limit = dialog->findChild<QLabel*>(QString(name) + "Limit");
        ASSERT_NE(field, nullptr);
        ASSERT_NE(limit, nullptr);
        EXPECT_EQ(field->maxLength(), max);
        EXPECT_FALSE(limit->isVisible());
        field->setFocus();
        // Five characters past the limit are typed, and maxLength keeps only the limit.
        QTest::keyClicks(field, QString(max + 5, QChar('8')));
        EXPECT_EQ(field->text().size(), max);
        EXPECT_TRUE(limit->isVisible());
        EXPECT_EQ(limit->text(), limitLine(max));
    }
    save("loyalty_dialog_limits.png");
}

TEST_F(LoyaltyViewsTest, DismissingTheSheetStoresNothing) {
    auto* hub = window.place(new LoyaltyHubScreen(container));
    QTest::keyClicks(hub->manualField()->field(), "4276 0000");
    QTest::mouseClick(hub->manualField()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlays().size() == 1; }));
    LoyaltyOverlay* sheet = overlays().first();
    // The sheet starts below the top, so a click at y = 5 lands on the backdrop.
    ASSERT_GT(sheet->panel()->y(), 10);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 5));  // on the backdrop above the sheet
    EXPECT_TRUE(overlays().isEmpty());
    // The wait gives any late save the time to show up in repository->added.
    QTest::qWait(20);
    EXPECT_TRUE(repository->added.isEmpty());
}

TEST_F(LoyaltyViewsTest, TheAddDialogLoadsTheProgrammesAgainAfterAFailure) {
    auto* cards = window.place(new LoyaltyCardsScreen(container));
    // The fake repository fails the programme fetch while this flag is set, and counts each fetch
    // in programCalls.
    repository->failPrograms = true;
    platform::log::LogCapture capture;
    cards->openAddDialog();
    ASSERT_TRUE(waitUntil([&] { return repository->programCalls == 1; }));
    QTest::qWait(20);
    // A failed fetch opens no form.
    EXPECT_TRUE(overlays().isEmpty());

    repository->failPrograms = false;
    QTest::mouseClick(cards->floatingAddButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlays().size() == 1; }));
    // The second open fetches again instead of reusing the failure.
    EXPECT_EQ(repository->programCalls, 2);
    auto* panel = qobject_cast<LoyaltyCardFormPanel*>(overlays().first()->panel());
    EXPECT_EQ(overlays().first()->placement(), LoyaltyOverlay::Placement::dialog);
    // The form lists three programmes and preselects Татнефть, whose discount field shows "0".
    EXPECT_EQ(panel->programBox()->count(), 3);
    EXPECT_EQ(panel->programBox()->currentText(), QStringLiteral("Татнефть"));
    EXPECT_EQ(panel->discountField()->text(), "0");
    // The fields wear the theme even over a window without the application's style.
    for (QLineEdit* field : panel->findChildren<QLineEdit*>()) {
        const QImage image = field->grab().toImage();
        // A point near the right edge, away from the text, gives the field's background. A dark
        // ground shows that the theme's colours reached the field.
        const QColor ground = image.pixelColor(image.width() - 8, image.height() / 2);
        EXPECT_LT(ground.lightness(), 100) << field->objectName().toStdString() << " " << ground.name().toStdString();
    }
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(overlays().isEmpty());
    EXPECT_TRUE(repository->added.isEmpty());
}

TEST_F(LoyaltyViewsTest, NoProgrammesGiveANoticeAndNoForm) {
    // With an empty programme list, the add dialog shows the load-failure notice instead of a
    // form.
    repository->programs.clear();
    auto* hub = window.place(new LoyaltyHubScreen(container));
    hub->openAddDialog();
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices().last()->text(), environment.t("common.failed_to_load"));
    EXPECT_TRUE(overlays().isEmpty());
}

}  // namespace
}  // namespace korvanta
