// The loyalty flip card: its turn, symbology, back rows and delete confirmation, and its barcode
// read back by a barcode reader at its shown size and all through the list's pulse.
#include "tests/app/features/loyalty/loyalty_views_fixture.h"

#include "shared/widgets/confirm_dialog.h"

namespace korvanta {
namespace {

// ---- flip card ---------------------------------------------------------------------------

TEST_F(LoyaltyViewsTest, FlipCardSymbologyAndBackRows) {
    // Each stored format string and the symbology the card draws it in: "EAN13" in capitals still
    // gives ean13, while "manual", "dataMatrix" and "pdf417" all fall back to code128.
    const std::pair<const char*, LoyaltyBarcodeSymbology> formats[] = {
        {"qrCode", LoyaltyBarcodeSymbology::qrCode},   {"ean8", LoyaltyBarcodeSymbology::ean8},
        {"EAN13", LoyaltyBarcodeSymbology::ean13},     {"code39", LoyaltyBarcodeSymbology::code39},
        {"code128", LoyaltyBarcodeSymbology::code128}, {"manual", LoyaltyBarcodeSymbology::code128},
        {"dataMatrix", LoyaltyBarcodeSymbology::code128}, {"pdf417", LoyaltyBarcodeSymbology::code128},
    };
    for (const auto& [format, symbology] : formats) {
        // EAN-13 needs exactly 13 digits, so that row gets a 13-digit number. The other rows share
        // eight digits whose last is the EAN-8 check digit of the first seven, so every symbology
        // here can carry them and the back shows bars.
        const QString content = symbology == LoyaltyBarcodeSymbology::ean13 ? "4607001774419" : "12345670";
        LoyaltyFlipCard card(container, sampleCard("c", "P", content, format));
        EXPECT_EQ(card.symbology(), symbology) << format;
        EXPECT_TRUE(card.backShowsBars()) << format;
        EXPECT_FALSE(card.renderFace(true, 380).isNull());
    }

    // A card with no barcode: percentages show with one decimal, a zero discount as "0.0%", and
    // the back has no bars to show.
    UserLoyaltyCard zero = sampleCard("z", "P", std::nullopt, "code128");
    zero.bankCashbackPercent = 5;
    LoyaltyFlipCard plain(container, zero);
    EXPECT_EQ(plain.discountText(), "0.0%");
    EXPECT_EQ(plain.cashbackText(), "5.0%");
    EXPECT_FALSE(plain.backShowsBars());

    UserLoyaltyCard mixed = sampleCard("m", "P", QString("7"), "code128");
    mixed.cashbackPercent = 1.5;
    mixed.bankCashbackPercent = 2;
    // The cashback row adds the programme's and the bank's cashback: 1.5 + 2 = 3.5, shown as
    // "3.5%".
    EXPECT_EQ(LoyaltyFlipCard(container, mixed).cashbackText(), "3.5%");

    // Content the symbology cannot carry is drawn as text, never a crash.
    for (const char* content : {"LUK-OIL", "12345678901234567890", "123"}) {
        // Letters with a dash, 20 digits and 3 digits are each stored as ean13, which holds
        // exactly 13 digits, so none of them gets bars.
        LoyaltyFlipCard letters(container, sampleCard("l", "P", QString(content), "ean13"));
        EXPECT_FALSE(letters.backShowsBars()) << content;
        EXPECT_FALSE(letters.renderFace(true, 380).isNull());
    }
}

// ---- the barcode as a scanner sees it ------------------------------------------------------

struct ScanCase {
    const char* name;
    const char* format;
    QString content;
    // format is what the card stores; readerFormat is what the decoder looks for, which differs
    // for the "manual" case, read as Code 128.
    const char* readerFormat;
    // Whether the code is expected to draw as bars on a 388 px card; where false, the back shows
    // text instead, while at 1100 px every case gets bars.
    bool barsAt388;
};

// Contents sized to stress each symbology: of the two 40-character Code 128 cases, the all-digit
// one packs into pairs and fits at 388 px, and the one with letters and dashes does not.
QList<ScanCase> scanCases() {
    return {
        {"EAN-13", "ean13", QStringLiteral("4607001774419"), "ean13", true},
        {"EAN-8", "ean8", QStringLiteral("12345670"), "ean8", true},
        {"Code 128 short", "code128", QStringLiteral("77012345678901"), "code128", true},
        {"Code 128, 40 digits", "code128", QStringLiteral("7701234567890123456789012345678901234567"), "code128", true},
        {"Code 128, 40 letters and digits", "manual", QStringLiteral("LUKOIL-CLUB/7701-2345-6789-ABCD-EFGH-XYZ"),
         "code128", false},
        {"Code 39", "code39", QStringLiteral("GPN-7704"), "code39", true},
        {"QR, 60 characters", "qrCode", QStringLiteral("https://wallet.example.ru/c/7701234567890123?h=AB12XY&v=2&s1"),
         "qrCode", true},
    };
}

// Runs the decoder for a single format over the image and takes the first text it finds, or an
// empty string when it reads nothing, so a wrong or missing read shows up as a mismatch.
QString decodedFrom(const QImage& image, const char* format) {
    const auto found = plugins::BarcodeFrameDecoder({QString::fromLatin1(format)}).decode(image);
    return found.isEmpty() ? QString() : found.first().text;
}

TEST_F(LoyaltyViewsTest, CodeOneTwentyEightUsesDigitPairsForRunsOfDigits) {
    // 40 digits: 20 pairs of subset C (11 modules each), start, check digit and stop; in
    // subset B the same number would take 40 symbols.
    const auto digits = encodeLoyaltyBarcode(QStringLiteral("7701234567890123456789012345678901234567"),
                                             LoyaltyBarcodeSymbology::code128);
    ASSERT_TRUE(digits);
    // 255 modules in all: 220 for the pairs plus 11, 11 and 13; the same number symbol by symbol
    // would need 40 × 11 + 35 = 475.
    EXPECT_EQ(digits->width(), 20 * 11 + 11 + 11 + 13);
}

TEST_F(LoyaltyViewsTest, LayoutKeepsWholeModulesAndQuietZonesOrGivesUp) {
    // At dpr 2 the layout works in device pixels, so this box becomes (20, 20, 688, 184) before
    // modules are fitted.
    const QRectF box(10, 10, 344, 92);
    for (const ScanCase& c : scanCases()) {
        SCOPED_TRACE(c.name);
        const auto symbology = loyaltyBarcodeSymbologyFor(QString::fromLatin1(c.format));
        for (const double dpr : {1.0, 2.0}) {
            const LoyaltyBarcodeLayout layout = layoutLoyaltyBarcode(c.content, symbology, box, dpr);
            // A layout either fits whole modules with quiet zones or reports that it does not;
            // fits() must agree with the case's barsAt388 at both pixel ratios.
            ASSERT_EQ(layout.fits(), c.barsAt388) << "dpr " << dpr;
            if (!layout.fits()) continue;
            const QRectF device(box.left() * dpr, box.top() * dpr, box.width() * dpr, box.height() * dpr);
            const int quiet = layout.quietModules * layout.modulePixels;
            EXPECT_GE(layout.modulePixels, int(dpr));
            EXPECT_EQ(layout.symbol.width(), layout.modulePixels * layout.modules->width());
            // Each side must keep at least quietModules × modulePixels pixels, less one pixel of
            // rounding slack.
            EXPECT_GE(layout.symbol.left() - device.left(), quiet - 1);
            EXPECT_GE(device.right() - (layout.symbol.left() + layout.symbol.width()), quiet - 1);
            EXPECT_GE(layout.symbol.top(), device.top() - 0.01);
            EXPECT_LE(layout.symbol.top() + layout.symbol.height(), device.bottom() + 0.01);
        }
    }
    // Where two pixels a module fit, a code gets at least two.
    const auto ean = layoutLoyaltyBarcode(QStringLiteral("4607001774419"), LoyaltyBarcodeSymbology::ean13, box);
    // An EAN-13 symbol is 95 modules wide, so two pixels a module take 190 px of the 344 px box
    // before quiet zones.
    EXPECT_GE(ean.modulePixels, 2);
    // A box too small for one pixel a module: no symbol at all.
    EXPECT_FALSE(layoutLoyaltyBarcode(QStringLiteral("4607001774419"), LoyaltyBarcodeSymbology::ean13,
                                      QRectF(0, 0, 100, 92))
                     .fits());
}

TEST_F(LoyaltyViewsTest, TheCardsBarcodeIsReadAtItsShownSizeAndAllThroughThePulse) {
    // Animations stay on, but the manual clock drives them, so each advanceBy moves the turn and
    // the pulse by exactly that many milliseconds.
    ReducedMotionOverride moving(false);
    test::ManualAnimationClock clock;
    for (const ScanCase& c : scanCases()) {
        for (const int width : {388, 1100}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            // Replaces the fake's cards and invalidates the provider so the new list loads this
            // case's card instead of a cached one.
            repository->cards = {sampleCard("c1", "Карта", c.content, QString::fromLatin1(c.format))};
            container.invalidate(userLoyaltyCardsProvider);
            // The window is 32 px wider than the list, so the 16 px offset below leaves a 16 px
            // margin on both sides.
            window.resize(width + 32, 860);
            auto* list = new LoyaltyCardList(container, 70, false);
            list->setParent(&window);
            list->setGeometry(16, 16, width, 600);
            list->show();
            ASSERT_TRUE(waitUntil([&] { return list->cards().size() == 1; }));
            clock.advanceBy(600);  // the entrance is over
            ASSERT_EQ(list->cards().first()->card().barcode, c.content);
            LoyaltyFlipCard* card = list->cards().first();
            auto* badge = qobject_cast<ThrobBadge*>(card->parentWidget());
            ASSERT_NE(badge, nullptr);
            ASSERT_TRUE(badge->isThrobbing());
            card->flip();
            // The turn is waited out in 100 ms steps for at most one second; the assertion after
            // it fails if the card is still moving.
            for (int t = 0; t < 10 && card->isTurning(); ++t) clock.advanceBy(100);
            ASSERT_EQ(card->animationValue(), 1.0);
            ASSERT_EQ(card->width(), width);

            // The window's pixels where the card is, as a screen shows them.
            const auto shot = [&] {
                QCoreApplication::processEvents();
                return window.grab(QRect(card->mapTo(&window, QPoint(0, 0)), card->size())).toImage();
            };
            // At 1100 px every case is expected to draw bars; at 388 px only those marked so in
            // scanCases.
            const bool bars = width > 388 || c.barsAt388;
            EXPECT_EQ(card->backShowsBars(), bars);
            // The shot is taken in the card's own coordinates, so the barcode box computed for a
            // card of this width cuts the same pixels out of every frame.
            const QRect barcodeArea = LoyaltyFlipCard::barcodeBox(QRectF(0, 0, width, LoyaltyFlipCard::kCardHeight)).toAlignedRect();
            QImage atRest;
            // Through a whole pass and back: swelling, full size, the sweep, shrinking.
            for (int step = 0; step < 8; ++step) {
                // Step 0 grabs the frame before any advance and becomes the reference; the seven
                // later steps add a quarter of kPassMs each, 1.75 passes in all.
                clock.advanceBy(step == 0 ? 0 : ThrobBadge::kPassMs / 4);
                const QImage image = shot();
                if (bars) {
                    EXPECT_EQ(decodedFrom(image, c.readerFormat), c.content)
                        << "at scale " << badge->currentScale() << ", sweep " << badge->shimmerProgress();
                } else {
                    EXPECT_TRUE(decodedFrom(image, c.readerFormat).isEmpty()) << "no clipped symbol";
                }
                // The bars never move or blur: the barcode's pixels are the same at every step.
                const QImage barcode = image.copy(barcodeArea);
                if (step == 0) {
                    atRest = barcode;
                } else {
                    // Exact equality: a single changed pixel inside the barcode box fails the
                    // step.
                    EXPECT_EQ(barcode, atRest) << "at scale " << badge->currentScale();
                }
            }
            // Only the 388 px shots are kept, named by format and content length, under
            // KORVANTA_TEST_TMP or the temp folder.
            if (width == 388) {
                const QString dir = qEnvironmentVariable("KORVANTA_TEST_TMP", QDir::tempPath()) + "/loyalty_views";
                QDir().mkpath(dir);
                shot().save(dir + QStringLiteral("/barcode_%1_%2.png").arg(QString::fromLatin1(c.format)).arg(c.content.size()));
            }
            // The list goes before the next case so a fresh list loads the next card and the
            // window holds one list at a time.
            delete list;
        }
    }
}

TEST_F(LoyaltyViewsTest, FlipCardTurnsOnATapAndBackOnASecondTap) {
    auto* card = window.place(new LoyaltyFlipCard(container, sampleCard("c1", "Лукойл", QString("4607001774419"), "ean13")));
    card->setGeometry(0, 0, 400, LoyaltyFlipCard::kCardHeight);
    // Outside any ReducedMotionOverride the first tap lands the card fully on its back before the
    // click returns.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(card->isShowingBack());
    EXPECT_EQ(card->animationValue(), 1.0) << "reduced motion turns at once";

    {
        // With motion: 450 ms forward; a second tap during the turn goes back from where it is.
        ReducedMotionOverride moving(false);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
        EXPECT_FALSE(card->isShowingBack());
        EXPECT_TRUE(card->isTurning());
        // Each tap reverses the turn from where it stands; isShowingBack changes at once while the
        // animation value catches up.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
        EXPECT_TRUE(card->isShowingBack());
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
        EXPECT_FALSE(card->isShowingBack());
        ASSERT_TRUE(waitUntil([&] { return !card->isTurning(); }));
        // Starting on the back, three taps end on the front, so the value settles at 0.0.
        EXPECT_EQ(card->animationValue(), 0.0);
    }
    {
        // Mid-turn frames paint without trouble (kept for looking at).
        ReducedMotionOverride moving(false);
        const QString dir = qEnvironmentVariable("KORVANTA_TEST_TMP", QDir::tempPath()) + "/loyalty_views";
        QDir().mkpath(dir);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
        int frame = 0;
        while (card->isTurning() && frame < 40) {
            // frame % 5 cycles the thresholds 0.1, 0.3, 0.5, 0.7 and 0.9, so a frame is saved only
            // once the turn has passed that point, over at most 40 polls 30 ms apart.
            if (card->animationValue() > 0.2 * (frame % 5 + 1) - 0.1) card->grab().save(dir + QString("/flip_%1.png").arg(frame));
            ++frame;
            QTest::qWait(30);
        }
        EXPECT_TRUE(waitUntil([&] { return !card->isTurning(); }));
        // This tap starts from the front, so the turn ends on the back at 1.0.
        EXPECT_EQ(card->animationValue(), 1.0);
    }
}

TEST_F(LoyaltyViewsTest, DeleteAsksFirstAndOnlyYesDeletes) {
    repository->cards = {sampleCard("c1", "Лукойл", QString("1"), "code128")};
    auto* list = window.place(new LoyaltyCardList(container, 70, false));
    ASSERT_TRUE(waitUntil([&] { return list->cards().size() == 1; }));
    LoyaltyFlipCard* card = list->cards().first();
    // The question is the application's one yes/no dialog, not an overlay of the wallet's own.
    const auto questions = [&] { return ConfirmDialog::openIn(&window); };

    // Cancel, then Escape: nothing happens.
    card->confirmDelete();
    ASSERT_EQ(questions().size(), 1);
    EXPECT_TRUE(overlays().isEmpty());
    // The body names the card's programme through the translated text's name placeholder.
    EXPECT_EQ(questions().first()->findChild<QLabel*>("loyaltyDeleteBody")->text(),
              environment.t("loyalty.delete_card_body", {{"name", QStringLiteral("Лукойл")}}));
    EXPECT_EQ(questions().first()->cancelButton()->objectName(), "loyaltyDeleteCancel");
    EXPECT_EQ(questions().first()->confirmButton()->objectName(), "loyaltyDeleteConfirm");
    // It starts on cancel, so Enter never deletes.
    EXPECT_EQ(window.focusWidget(), questions().first()->cancelButton());
    QTest::mouseClick(questions().first()->findChild<QPushButton*>("loyaltyDeleteCancel"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return questions().isEmpty(); }));
    // A context menu event on the card opens the same question as confirmDelete.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), card->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(card, &menu);
    ASSERT_EQ(questions().size(), 1);
    QTest::keyClick(questions().first(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return questions().isEmpty(); }));
    // A "no" launches nothing: the answer and any delete it starts come in one turn.
    EXPECT_TRUE(repository->deleted.isEmpty());

    // A failed delete leaves the card and says nothing.
    repository->failDelete = true;
    // The capture holds the log so the failure can be waited for by its message.
    platform::log::LogCapture capture;
    card->confirmDelete();
    QTest::mouseClick(questions().first()->findChild<QPushButton*>("loyaltyDeleteConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return capture.contains("Deleting a loyalty card failed"); }));
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(list->cards().size(), 1);

    repository->failDelete = false;
    card = list->cards().first();
    card->confirmDelete();
    QTest::mouseClick(questions().first()->findChild<QPushButton*>("loyaltyDeleteConfirm"), Qt::LeftButton);
    // Success shows as the list falling back to its empty text; the fake records the deleted id
    // and a notice confirms it.
    ASSERT_TRUE(waitUntil([&] { return list->statusText() == environment.t("loyalty.empty"); }));
    EXPECT_EQ(repository->deleted, QStringList{"c1"});
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_EQ(notices().last()->text(), environment.t("loyalty.card_deleted"));
}

TEST_F(LoyaltyViewsTest, AnOpenDeleteQuestionGoesWithItsCard) {
    repository->cards = {sampleCard("c1", "Лукойл", QString("1"), "code128")};
    auto* list = window.place(new LoyaltyCardList(container, 70, false));
    ASSERT_TRUE(waitUntil([&] { return list->cards().size() == 1; }));
    list->cards().first()->confirmDelete();
    ASSERT_EQ(ConfirmDialog::openIn(&window).size(), 1);
    // Deleting the list deletes the card with it, and the open question must close rather than
    // outlive it.
    delete list;
    EXPECT_TRUE(ConfirmDialog::openIn(&window).isEmpty()) << "no question stays up for a card that is gone";
    EXPECT_TRUE(repository->deleted.isEmpty());
}

}  // namespace
}  // namespace korvanta
