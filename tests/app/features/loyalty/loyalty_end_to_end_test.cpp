// End to end in a real window (under xvfb-run; also offscreen): the driver opens the wallet, types a
// 40-digit card number, saves the card from the sheet, sees it in the list, turns it over to its
// barcode, and an independent barcode reader (zbarimg) decodes screenshots of that barcode,
// taken while the list's pulse runs, back to the same number. The backend is an in-memory
// wallet; the rest is the application as it runs, with its animations on.
#include "tests/app/features/loyalty/loyalty_test_support.h"
#include "tests/support/app_without_backend.h"
#include "tests/support/phone_window.h"
#include "tests/support/temp_boxes.h"

#include "app.h"
#include "features/auth/data/auth_repository.h"
#include "features/loyalty/presentation/screens/loyalty_hub_screen.h"
#include "features/loyalty/presentation/widgets/loyalty_card_actions.h"
#include "features/loyalty/presentation/widgets/loyalty_card_list.h"
#include "features/loyalty/presentation/widgets/loyalty_flip_card.h"
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "features/loyalty/presentation/widgets/loyalty_scanner_view.h"
#include "platform/async/wait_for.h"
#include "platform/log/log_capture.h"
#include "platform/router/router.h"
#include "routing/app_router.h"
#include "shared/widgets/throb_badge.h"
#include "shared/repositories/user_repository.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

namespace korvanta {
namespace {

using testing::waitUntil;

QString outputDir() {
    return testing::picturesFolder(QStringLiteral("loyalty_e2e"));
}

// The screen's pixels under the widget, as a screenshot tool takes them.
QImage screenshotOf(QWidget* widget) {
    QScreen* screen = widget->window()->windowHandle() ? widget->window()->windowHandle()->screen()
                                                        : QGuiApplication::primaryScreen();
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return widget->grab().toImage();
    return screen->grabWindow(0, topLeft.x(), topLeft.y(), widget->width(), widget->height()).toImage();
}

TEST(LoyaltyEndToEnd, ATypedCardIsStoredShownTurnedAndItsBarcodeReadBack) {
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";

    testing::LoyaltyUiEnvironment environment;
    testing::TempBoxes boxes;
    boxes.open(QStringLiteral("settings"));

    auto wallet = std::make_shared<testing::FakeLoyaltyRepository>();
    std::vector<platform::state::Override> overrides = testing::signedOutAppOverrides();
    overrides.push_back(loyaltyRepositoryProvider.overrideWithValue(std::static_pointer_cast<LoyaltyRepository>(wallet)));
    ProviderContainer container(std::move(overrides));
    platform::log::LogCapture quiet;  // start-up notes of a run without a backend
    {
        KorvantaApp app(container);
        ASSERT_TRUE(testing::showPhoneSized(app));
        ASSERT_NE(app.router(), nullptr);
        app.router()->go(QStringLiteral("/loyalty"));
        LoyaltyHubScreen* hub = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (hub = app.findChild<LoyaltyHubScreen*>()) && hub->isVisible(); }));
        ASSERT_TRUE(waitUntil([&] { return hub->cardList()->statusText() == environment.t("loyalty.empty"); }));
        // No camera here: the scanner shows its fallback and points to the manual field.
        ASSERT_TRUE(waitUntil([&] { return hub->scanner()->showsManualHint(); }));
        app.grab().save(outputDir() + QStringLiteral("/1_empty_wallet.png"));

        // The driver types the number and saves the card from the sheet.
        const QString number = QStringLiteral("7701234567890123456789012345678901234567");
        hub->manualField()->field()->setFocus();
        QTest::keyClicks(hub->manualField()->field(), number);
        QTest::keyClick(hub->manualField()->field(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return LoyaltyOverlay::openOverlays(&app).size() == 1; }));
        auto* panel = qobject_cast<LoyaltyCardFormPanel*>(LoyaltyOverlay::openOverlays(&app).first()->panel());
        ASSERT_NE(panel, nullptr);
        QTest::qWait(50);
        app.grab().save(outputDir() + QStringLiteral("/2_save_sheet.png"));
        QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return LoyaltyOverlay::openOverlays(&app).isEmpty(); }));

        // The card is in the wallet.
        ASSERT_TRUE(waitUntil([&] { return hub->cardList()->cards().size() == 1; }));
        LoyaltyFlipCard* card = hub->cardList()->cards().first();
        EXPECT_EQ(card->card().programName, QStringLiteral("Лукойл"));
        EXPECT_EQ(card->card().barcode, number);
        EXPECT_EQ(card->symbology(), LoyaltyBarcodeSymbology::code128);
        ASSERT_TRUE(waitUntil([&] { return card->isVisible() && !card->visibleRegion().isEmpty(); }));
        QTest::qWait(100);
        app.grab().save(outputDir() + QStringLiteral("/3_card_in_wallet.png"));

        // Turned over with the real animation; the list's pulse keeps running around it.
        ReducedMotionOverride moving(false);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        ASSERT_TRUE(card->isShowingBack());
        ASSERT_TRUE(waitUntil([&] { return !card->isTurning() && card->animationValue() == 1.0; }));
        ASSERT_TRUE(card->backShowsBars());
        QTest::qWait(100);
        app.grab().save(outputDir() + QStringLiteral("/4_card_back.png"));

        // An independent reader decodes screenshots of the barcode taken across the pulse's
        // swelling and sweep.
        auto* badge = qobject_cast<ThrobBadge*>(card->parentWidget());
        ASSERT_NE(badge, nullptr);
        EXPECT_TRUE(badge->isThrobbing());
        for (int shotIndex = 0; shotIndex < 6; ++shotIndex) {
            SCOPED_TRACE(shotIndex);
            QTest::qWait(ThrobBadge::kPassMs / 3);
            const QString shot = outputDir() + QStringLiteral("/5_barcode_screenshot_%1.png").arg(shotIndex);
            ASSERT_TRUE(screenshotOf(card).save(shot));
            QProcess reader;
            reader.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), shot});
            ASSERT_TRUE(reader.waitForFinished(20000));
            const QString decoded = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
            EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
            EXPECT_EQ(decoded, number) << "at scale " << badge->currentScale();
        }
    }
}

}  // namespace
}  // namespace korvanta
