// The loyalty views through real widgets and events (offscreen): the scanner's repeat rule and
// its fallback without a camera (no plug-in, and the real plug-in on a machine without one),
// the torch button, manual entry, the flip card's turn, symbology, back rows and delete
// confirmation, the card's barcode read back by a barcode reader at its shown size and all
// through the list's pulse, the screens' card lists, the hub's manual entry opening the save sheet with
// its programme preselected, the add dialog's programme loading, and the personal-price label.
#include "tests/app/features/loyalty/loyalty_test_support.h"
#include "tests/app/shared/providers/backend_fixture.h"

#include "core/channels/barcode_scanner.h"
#include "features/loyalty/presentation/providers/loyalty_providers.h"
#include "features/loyalty/presentation/screens/loyalty_cards_screen.h"
#include "features/loyalty/presentation/screens/loyalty_hub_screen.h"
#include "features/loyalty/presentation/state/loyalty_card_form_state.h"
#include "features/loyalty/presentation/widgets/loyalty_card_actions.h"
#include "features/loyalty/presentation/widgets/loyalty_card_list.h"
#include "features/loyalty/presentation/widgets/loyalty_flip_card.h"
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "features/loyalty/presentation/widgets/loyalty_scanner_view.h"
#include "features/loyalty/presentation/widgets/station_price_for_you.h"
#include "platform/log/log_capture.h"
#include "plugins/barcode_scanner/barcode_frame_decoder.h"
#include "plugins/barcode_scanner/barcode_scanner_plugin.h"
#include "shared/widgets/throb_badge.h"
#include "tests/support/manual_animation_clock.h"
#include "runtime/binary_messenger.h"
#include "runtime/event_channel.h"

#include <QCameraDevice>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPushButton>
#include <QToolButton>

namespace korvanta {
namespace {

using testing::FakeLoyaltyRepository;
using testing::sampleCard;
using testing::waitUntil;

// Member order matters. The environment comes first so texts and theme precede widgets. The
// repository precedes the container that captures it. The window is last, so it and its children
// are destroyed before the container.
class LoyaltyViewsTest : public ::testing::Test {
protected:
    // The window is sized to a phone and shown before any test places widgets, so placed widgets
    // become visible at once and grab() captures real pixels.
    void SetUp() override {
        window.resize(420, 860);
        window.show();
    }
    // Parents the widget to the window, which then owns it and deletes it at teardown. The widget
    // is made to fill the window and shown, and the same typed pointer is returned for chaining.
    template <class W>
    W* place(W* widget) {
        widget->setParent(&window);
        widget->setGeometry(0, 0, 420, 860);
        widget->show();
        return widget;
    }
    QList<QLabel*> notices() const { return window.findChildren<QLabel*>(QStringLiteral("loyaltyNotice")); }
    QList<LoyaltyOverlay*> overlays() { return LoyaltyOverlay::openOverlays(&window); }

    testing::LoyaltyUiEnvironment environment;
    std::shared_ptr<FakeLoyaltyRepository> repository = std::make_shared<FakeLoyaltyRepository>();
    ProviderContainer container{std::vector<platform::state::Override>{
        loyaltyRepositoryProvider.overrideWithValue(std::static_pointer_cast<LoyaltyRepository>(repository))}};
    // A plain QWidget with no application style, which is why the dialog test checks that the
    // fields still take on the theme.
    QWidget window;
};

// ---- scanner -----------------------------------------------------------------------------

TEST(LoyaltyScanGate, RepeatsWithinFourSecondsAreIgnored) {
    // The table traces the gate's rule. The value is trimmed before comparing, so " 7701 1 " at
    // 1000 is a repeat. The four seconds run from the last acceptance, not from the last
    // rejection, so 4000 is accepted exactly at the limit while 3999 is not. A different value is
    // accepted at once. Blank and empty input is never accepted.
    LoyaltyScanGate gate;
    struct Step {
        const char* raw;
        qint64 at;
        bool accepted;
    };
    const Step steps[] = {
        {"7701 1", 0, true},    {" 7701 1 ", 1000, false}, {"7701 1", 3999, false},
        {"7701 1", 4000, true},  // four seconds after the first acceptance
        {"4276 2", 4001, true},  // a different card at once
        {"7701 1", 4002, true},  {"   ", 9000, false},     {"", 9000, false},
    };
    // Only whether a scan came out is checked; the streamed text names the failing step.
    for (const Step& s : steps) EXPECT_EQ(gate.accept(s.raw, s.at).has_value(), s.accepted) << s.raw << " at " << s.at;
}

// Traced at 10000 ms: an empty detection, a null value and a blank value give nothing. " 7701 2345
// " becomes a trimmed scan, and the second barcode in that same detection gives none. At 11000 the
// repeat is dropped, but "ABC" passes. At 14000 the first value is accepted again.
TEST_F(LoyaltyViewsTest, DetectionsAreTrimmedParsedAndDeduplicated) {
    QList<LoyaltyBarcodeScan> scans;
    qint64 now = 10'000;
    auto* view = place(new LoyaltyScannerView([&](const LoyaltyBarcodeScan& s) { scans.append(s); }, 220));
    // Replaces the view's time source, so the test moves time by hand instead of waiting.
    view->setClock([&] { return now; });
    view->handleDetection({});
    view->handleDetection({ScannedBarcode{std::nullopt, "qrCode"}});
    view->handleDetection({ScannedBarcode{QString("  "), "qrCode"}});
    view->handleDetection({ScannedBarcode{QString(" 7701 2345 "), "qrCode"}, ScannedBarcode{QString("other"), "ean8"}});
    now += 1000;
    view->handleDetection({ScannedBarcode{QString("7701 2345"), "qrCode"}});
    view->handleDetection({ScannedBarcode{QString("ABC"), "dataMatrix"}});
    // Now 14000, exactly four seconds after the first acceptance at 10000, which is the earliest a
    // repeat passes.
    now += 3000;
    view->handleDetection({ScannedBarcode{QString("7701 2345"), "qrCode"}});
    ASSERT_EQ(scans.size(), 3);
    // The programme code is derived by the view from the scanned value; the test expects a
    // programme match for this prefix.
    EXPECT_EQ(scans[0], (LoyaltyBarcodeScan{"7701 2345", "qrCode", QString("lukoil")}));
    EXPECT_EQ(scans[1].format, "dataMatrix");
    EXPECT_EQ(scans[2].raw, "7701 2345");
}

TEST_F(LoyaltyViewsTest, WithoutAScannerPlugInTheFallbackAndManualHintShow) {
    auto* view = place(new LoyaltyScannerView({}, 180));
    // The camera error arrives asynchronously after the view is shown, so the checks wait for it
    // first.
    ASSERT_TRUE(waitUntil([&] { return view->cameraErrorCode().has_value(); }));
    EXPECT_TRUE(view->showsFallback());
    EXPECT_TRUE(view->showsManualHint());
    EXPECT_EQ(view->findChild<QLabel*>("loyaltyScannerFallbackText")->text(), environment.t("loyalty.scanner_camera_error"));
    EXPECT_EQ(view->findChild<QLabel*>("loyaltyScannerManualHint")->text(), environment.t("loyalty.scanner_manual_hint"));
    EXPECT_EQ(view->torchButton()->toolTip(), environment.t("loyalty.scanner_torch"));
}

TEST_F(LoyaltyViewsTest, WithTheRealPlugInAndNoCameraTheFallbackShows) {
    // Skipped because the expected unsupported code only holds where no video input exists.
    if (!QMediaDevices::videoInputs().isEmpty()) GTEST_SKIP() << "this machine has a camera";
    runtime::LocalMessenger messenger;
    plugins::BarcodeScannerPlugin plugin(&messenger);
    auto* view = place(new LoyaltyScannerView({}, 220, &messenger));
    ASSERT_TRUE(waitUntil([&] { return view->cameraErrorCode().has_value(); }));
    EXPECT_EQ(*view->cameraErrorCode(), BarcodeScannerController::kUnsupportedCode);
    EXPECT_TRUE(view->showsFallback());
    EXPECT_TRUE(view->showsManualHint());

    // The torch button: lit after one press, unlit after two (the flag follows the button).
    platform::log::LogCapture capture;
    // The icon name is the visible state. Each press is followed by a wait, because the torch flag
    // changes only after the round trip through the messenger.
    EXPECT_EQ(view->torchButton()->property("loyaltyIcon").toString(), "flash_off");
    QTest::mouseClick(view->torchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->torchOn(); }));
    EXPECT_EQ(view->torchButton()->property("loyaltyIcon").toString(), "flash_on");
    QTest::mouseClick(view->torchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->torchOn(); }));
    EXPECT_EQ(view->torchButton()->property("loyaltyIcon").toString(), "flash_off");
}

TEST_F(LoyaltyViewsTest, DetectionsAndPreviewFramesFromTheChannel) {
    // A stand-in plug-in: on listen it sends a preview frame, a detection and the same value again.
    runtime::LocalMessenger messenger;
    // The name must equal the controller's constant; otherwise the view's listen would never reach
    // this handler and sink would stay null.
    runtime::EventChannel events(&messenger, QString::fromLatin1(BarcodeScannerController::kEventsChannelName));
    QVariant listenArguments;
    std::shared_ptr<runtime::EventSink> sink;
    runtime::StreamHandler handler;
    handler.onListen = [&](const QVariant& arguments, std::shared_ptr<runtime::EventSink> given) {
        listenArguments = arguments;
        sink = std::move(given);
        return std::optional<runtime::MethodResponse>();
    };
    // Clearing sink here makes sink == nullptr the signal that the view has cancelled the stream,
    // which is what the end of the test waits for.
    handler.onCancel = [&](const QVariant&) {
        sink.reset();
        return std::optional<runtime::MethodResponse>();
    };
    events.setStreamHandler(handler);

    QList<LoyaltyBarcodeScan> scans;
    auto* view = place(new LoyaltyScannerView([&](const LoyaltyBarcodeScan& s) { scans.append(s); }, 220, &messenger));
    // The view starts listening only once it is shown, so the test waits for the handler to
    // receive a sink.
    ASSERT_TRUE(waitUntil([&] { return sink != nullptr; }));
    const QVariantMap arguments = listenArguments.toMap();
    // These are the arguments the view sends on listen: the scanner formats, the back camera, a
    // 250 ms detection timeout and the torch off.
    EXPECT_EQ(arguments.value("formats").toStringList(), LoyaltyScannerView::scannerFormats());
    EXPECT_EQ(arguments.value("facing").toString(), "back");
    EXPECT_EQ(arguments.value("detectionTimeoutMs").toInt(), 250);
    EXPECT_FALSE(arguments.value("torchEnabled").toBool());

    // A 64×48 solid red image is encoded to JPEG in memory and sent as a preview frame, so its
    // colour can be looked for in the view later.
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "JPEG");
    sink->success(QVariantMap{{"type", "frame"}, {"jpeg", jpeg}});
    const QVariantMap detection{{"type", "barcodes"},
                                {"barcodes", QVariantList{QVariantMap{{"rawValue", " 2202 2000 1234 "}, {"format", "pdf417"}}}}};
    // The same value is sent twice in a row; the repeat gate keeps only the first, since both
    // arrive well within four seconds.
    sink->success(detection);
    sink->success(detection);
    ASSERT_TRUE(waitUntil([&] { return scans.size() == 1; }));
    // Gives a second scan time to arrive before the count is checked again.
    QTest::qWait(20);
    EXPECT_EQ(scans.size(), 1);
    EXPECT_EQ(scans[0], (LoyaltyBarcodeScan{"2202 2000 1234", "pdf417", QString("sber")}));
    EXPECT_FALSE(view->showsFallback());
    // A red centre with little green shows the frame was drawn scaled across the preview box
    // rather than left as a small corner image.
    const QImage shown = view->grab().toImage();
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(centre.red(), 150) << "the preview frame fills the box";
    EXPECT_LT(centre.green(), 100);

    // Leaving the screen releases the camera.
    view->hide();
    // Hiding the view cancels the stream, which the handler's onCancel shows by clearing sink.
    ASSERT_TRUE(waitUntil([&] { return sink == nullptr; }));
}

// Both Return and the save button submit the field. Text of spaces only is rejected and left in
// place. Accepted text is trimmed, given the format "manual" and cleared from the field. A value
// with no known prefix, like "X1", gets no programme code.
TEST_F(LoyaltyViewsTest, ManualEntry) {
    QList<LoyaltyBarcodeScan> scans;
    auto* field = place(new LoyaltyManualBarcodeField([&](const LoyaltyBarcodeScan& s) { scans.append(s); }));
    QTest::keyClicks(field->field(), "   ");
    QTest::keyClick(field->field(), Qt::Key_Return);
    QTest::mouseClick(field->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(scans.isEmpty());
    EXPECT_EQ(field->field()->text(), "   ") << "spaces only leave the field as it was";

    field->field()->clear();
    QTest::keyClicks(field->field(), " 4276 1234 ");
    QTest::keyClick(field->field(), Qt::Key_Return);
    ASSERT_EQ(scans.size(), 1);
    EXPECT_EQ(scans[0], (LoyaltyBarcodeScan{"4276 1234", "manual", QString("sber")}));
    EXPECT_TRUE(field->field()->text().isEmpty());
    QTest::keyClicks(field->field(), "X1");
    QTest::mouseClick(field->saveButton(), Qt::LeftButton);
    ASSERT_EQ(scans.size(), 2);
    EXPECT_EQ(scans[1].programCode, std::nullopt);
}

// ---- flip card ---------------------------------------------------------------------------

TEST_F(LoyaltyViewsTest, FlipCardSymbologyAndBackRows) {
    // The match is case-insensitive ("EAN13" gives ean13). Formats without their own symbology,
    // such as manual, dataMatrix and pdf417, fall back to Code 128.
    const std::pair<const char*, LoyaltyBarcodeSymbology> formats[] = {
        {"qrCode", LoyaltyBarcodeSymbology::qrCode},   {"ean8", LoyaltyBarcodeSymbology::ean8},
        {"EAN13", LoyaltyBarcodeSymbology::ean13},     {"code39", LoyaltyBarcodeSymbology::code39},
        {"code128", LoyaltyBarcodeSymbology::code128}, {"manual", LoyaltyBarcodeSymbology::code128},
        {"dataMatrix", LoyaltyBarcodeSymbology::code128}, {"pdf417", LoyaltyBarcodeSymbology::code128},
    };
    for (const auto& [format, symbology] : formats) {
        // Both numbers carry valid check digits: EAN-8's 1234567 has weighted sum 60, so its check
        // digit is 0, and this EAN-13's first twelve digits sum to 91, so its check digit is 9.
        // Every listed symbology can therefore draw bars.
        const QString content = symbology == LoyaltyBarcodeSymbology::ean13 ? "4607001774419" : "12345670";
        LoyaltyFlipCard card(container, sampleCard("c", "P", content, format));
        EXPECT_EQ(card.symbology(), symbology) << format;
        EXPECT_TRUE(card.backShowsBars()) << format;
        EXPECT_FALSE(card.renderFace(true, 380).isNull());
    }

    // With no barcode the back shows no bars. The percentages are printed with one decimal, so a
    // zero discount reads "0.0%" and a bank cashback of 5 alone reads "5.0%".
    UserLoyaltyCard zero = sampleCard("z", "P", std::nullopt, "code128");
    zero.bankCashbackPercent = 5;
    LoyaltyFlipCard plain(container, zero);
    EXPECT_EQ(plain.discountText(), "0.0%");
    EXPECT_EQ(plain.cashbackText(), "5.0%");
    EXPECT_FALSE(plain.backShowsBars());

    UserLoyaltyCard mixed = sampleCard("m", "P", QString("7"), "code128");
    mixed.cashbackPercent = 1.5;
    mixed.bankCashbackPercent = 2;
    // The cashback text adds the card's own and the bank's percentages: 1.5 + 2 = 3.5.
    EXPECT_EQ(LoyaltyFlipCard(container, mixed).cashbackText(), "3.5%");

    // Content the symbology cannot carry is drawn as text, never a crash.
    for (const char* content : {"LUK-OIL", "12345678901234567890", "123"}) {
        // EAN-13 takes exactly 13 digits, so letters, 20 digits and 3 digits each fall back to
        // drawn text.
        LoyaltyFlipCard letters(container, sampleCard("l", "P", QString(content), "ean13"));
        EXPECT_FALSE(letters.backShowsBars()) << content;
        EXPECT_FALSE(letters.renderFace(true, 380).isNull());
    }
}

// ---- the barcode as a scanner sees it ------------------------------------------------------

struct ScanCase {
    // barsAt388 says whether the symbol fits as bars on a card 388 wide; at the wider width every
    // case is expected to fit.
    const char* name;
    const char* format;
    QString content;
    const char* readerFormat;
    bool barsAt388;
};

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

// Runs the plug-in's frame decoder limited to one format over a screenshot and returns the first
// result's text, or an empty string when nothing is read.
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
    // That is 220 + 11 + 11 + 13 = 255 modules; width() counts modules here, not pixels.
    EXPECT_EQ(digits->width(), 20 * 11 + 11 + 11 + 13);
}

// Each case is laid out in a 344×92 box at device ratios 1 and 2, with the box scaled into device
// pixels for the checks. A layout that fits uses at least one device pixel per logical pixel for
// each module, and its width is a whole number of modules. It leaves the quiet zone on both sides,
// allowing one pixel for rounding, and stays inside the box vertically. A box only 100 wide must
// give no layout at all for a 13-digit EAN.
TEST_F(LoyaltyViewsTest, LayoutKeepsWholeModulesAndQuietZonesOrGivesUp) {
    const QRectF box(10, 10, 344, 92);
    for (const ScanCase& c : scanCases()) {
        SCOPED_TRACE(c.name);
        const auto symbology = loyaltyBarcodeSymbologyFor(QString::fromLatin1(c.format));
        for (const double dpr : {1.0, 2.0}) {
            const LoyaltyBarcodeLayout layout = layoutLoyaltyBarcode(c.content, symbology, box, dpr);
            // Whether the layout fits must match barsAt388 at both device ratios.
            ASSERT_EQ(layout.fits(), c.barsAt388) << "dpr " << dpr;
            if (!layout.fits()) continue;
            const QRectF device(box.left() * dpr, box.top() * dpr, box.width() * dpr, box.height() * dpr);
            const int quiet = layout.quietModules * layout.modulePixels;
            EXPECT_GE(layout.modulePixels, int(dpr));
            EXPECT_EQ(layout.symbol.width(), layout.modulePixels * layout.modules->width());
            EXPECT_GE(layout.symbol.left() - device.left(), quiet - 1);
            EXPECT_GE(device.right() - (layout.symbol.left() + layout.symbol.width()), quiet - 1);
            EXPECT_GE(layout.symbol.top(), device.top() - 0.01);
            EXPECT_LE(layout.symbol.top() + layout.symbol.height(), device.bottom() + 0.01);
        }
    }
    // Where two pixels a module fit, a code gets at least two.
    const auto ean = layoutLoyaltyBarcode(QStringLiteral("4607001774419"), LoyaltyBarcodeSymbology::ean13, box);
    // At the default ratio the 344-wide box has room for two pixels per module of EAN-13, and the
    // layout must take them.
    EXPECT_GE(ean.modulePixels, 2);
    // A box too small for one pixel a module: no symbol at all.
    EXPECT_FALSE(layoutLoyaltyBarcode(QStringLiteral("4607001774419"), LoyaltyBarcodeSymbology::ean13,
                                      QRectF(0, 0, 100, 92))
                     .fits());
}

// Each case at each width gets a fresh list. The provider is invalidated so the list refetches the
// one card just placed in the repository. Motion is switched on and driven by a manual clock, so
// the entrance, the turn and the badge's pulse step deterministically.
TEST_F(LoyaltyViewsTest, TheCardsBarcodeIsReadAtItsShownSizeAndAllThroughThePulse) {
    ReducedMotionOverride moving(false);
    test::ManualAnimationClock clock;
    for (const ScanCase& c : scanCases()) {
        for (const int width : {388, 1100}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            repository->cards = {sampleCard("c1", "Карта", c.content, QString::fromLatin1(c.format))};
            container.invalidate(userLoyaltyCardsProvider);
            // The window gets a 16-pixel margin on each side of the list, so the whole card lies
            // inside the window's grab.
            window.resize(width + 32, 860);
            auto* list = new LoyaltyCardList(container, 70, false);
            list->setParent(&window);
            list->setGeometry(16, 16, width, 600);
            list->show();
            ASSERT_TRUE(waitUntil([&] { return list->cards().size() == 1; }));
            clock.advanceBy(600);  // the entrance is over
            ASSERT_EQ(list->cards().first()->card().barcode, c.content);
            LoyaltyFlipCard* card = list->cards().first();
            // The card is expected inside a pulsing ThrobBadge, so the later screenshots are taken
            // while the pulse scales and sweeps around it.
            auto* badge = qobject_cast<ThrobBadge*>(card->parentWidget());
            ASSERT_NE(badge, nullptr);
            ASSERT_TRUE(badge->isThrobbing());
            card->flip();
            // The clock advances in 100 ms steps, at most ten times, until the turn ends. Then the
            // back is fully shown, at animation value 1.0.
            for (int t = 0; t < 10 && card->isTurning(); ++t) clock.advanceBy(100);
            ASSERT_EQ(card->animationValue(), 1.0);
            ASSERT_EQ(card->width(), width);

            // The window's pixels where the card is, as a screen shows them.
            const auto shot = [&] {
                // Pending paints are processed first. The window region the card covers is
                // grabbed, so any transform the badge applies is in the image as a screen would
                // show it.
                QCoreApplication::processEvents();
                return window.grab(QRect(card->mapTo(&window, QPoint(0, 0)), card->size())).toImage();
            };
            // At 1100 every case fits as bars; at 388 only the cases marked barsAt388 do.
            const bool bars = width > 388 || c.barsAt388;
            EXPECT_EQ(card->backShowsBars(), bars);
            // The box is computed in card coordinates, which match the screenshot's because the
            // grab starts at the card's origin.
            const QRect barcodeArea = LoyaltyFlipCard::barcodeBox(QRectF(0, 0, width, LoyaltyFlipCard::kCardHeight)).toAlignedRect();
            QImage atRest;
            // Through a whole pass and back: swelling, full size, the sweep, shrinking.
            for (int step = 0; step < 8; ++step) {
                // Step 0 is the picture at rest; the next seven steps each move a quarter of a
                // pass, covering the swell, the full size, the sweep and the shrink.
                clock.advanceBy(step == 0 ? 0 : ThrobBadge::kPassMs / 4);
                const QImage image = shot();
                if (bars) {
                    EXPECT_EQ(decodedFrom(image, c.readerFormat), c.content)
                        << "at scale " << badge->currentScale() << ", sweep " << badge->shimmerProgress();
                } else {
                    // Where bars do not fit, the reader must find nothing, which rules out drawing
                    // a clipped, half-readable symbol.
                    EXPECT_TRUE(decodedFrom(image, c.readerFormat).isEmpty()) << "no clipped symbol";
                }
                // The bars never move or blur: the barcode's pixels are the same at every step.
                const QImage barcode = image.copy(barcodeArea);
                if (step == 0) {
                    atRest = barcode;
                } else {
                    // Pixel equality with step 0 requires that neither the pulse's scale nor its
                    // sweep ever touches the barcode area.
                    EXPECT_EQ(barcode, atRest) << "at scale " << badge->currentScale();
                }
            }
            if (width == 388) {
                // Screenshots at 388 are saved under KORVANTA_TEST_TMP, or the system temp
                // directory, named by format and content length.
                const QString dir = qEnvironmentVariable("KORVANTA_TEST_TMP", QDir::tempPath()) + "/loyalty_views";
                QDir().mkpath(dir);
                shot().save(dir + QStringLiteral("/barcode_%1_%2.png").arg(QString::fromLatin1(c.format)).arg(c.content.size()));
            }
            // The list is deleted so the next iteration's list is the only card list in the
            // window.
            delete list;
        }
    }
}

TEST_F(LoyaltyViewsTest, FlipCardTurnsOnATapAndBackOnASecondTap) {
    // The environment reduces motion by default, so the first tap turns the card at once.
    auto* card = place(new LoyaltyFlipCard(container, sampleCard("c1", "Лукойл", QString("4607001774419"), "ean13")));
    card->setGeometry(0, 0, 400, LoyaltyFlipCard::kCardHeight);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(card->isShowingBack());
    EXPECT_EQ(card->animationValue(), 1.0) << "reduced motion turns at once";

    {
        // With motion: 450 ms forward; a second tap during the turn goes back from where it is.
        ReducedMotionOverride moving(false);
        // The card starts on its back from the first tap. With motion, a tap starts the turn
        // forward, a second tap mid-turn reverses it from where it is, and a third tap reverses
        // again. The last target is the front, so the card settles at 0.0.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
        EXPECT_FALSE(card->isShowingBack());
        EXPECT_TRUE(card->isTurning());
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
        EXPECT_TRUE(card->isShowingBack());
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
        EXPECT_FALSE(card->isShowingBack());
        ASSERT_TRUE(waitUntil([&] { return !card->isTurning(); }));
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
            // The threshold cycles through 0.1, 0.3, 0.5, 0.7 and 0.9, so frames are saved as the
            // turn passes those points. Forty frames of 30 ms bound the loop.
            if (card->animationValue() > 0.2 * (frame % 5 + 1) - 0.1) card->grab().save(dir + QString("/flip_%1.png").arg(frame));
            ++frame;
            QTest::qWait(30);
        }
        EXPECT_TRUE(waitUntil([&] { return !card->isTurning(); }));
        EXPECT_EQ(card->animationValue(), 1.0);
    }
}

TEST_F(LoyaltyViewsTest, DeleteAsksFirstAndOnlyYesDeletes) {
    repository->cards = {sampleCard("c1", "Лукойл", QString("1"), "code128")};
    auto* list = place(new LoyaltyCardList(container, 70, false));
    ASSERT_TRUE(waitUntil([&] { return list->cards().size() == 1; }));
    LoyaltyFlipCard* card = list->cards().first();

    // Cancel, then Escape: nothing happens.
    card->confirmDelete();
    // Asking to delete opens exactly one overlay, and its body names the card's programme.
    ASSERT_EQ(overlays().size(), 1);
    EXPECT_EQ(overlays().first()->findChild<QLabel*>("loyaltyDeleteBody")->text(),
              environment.t("loyalty.delete_card_body", {{"name", QStringLiteral("Лукойл")}}));
    QTest::mouseClick(overlays().first()->findChild<QPushButton*>("loyaltyDeleteCancel"), Qt::LeftButton);
    EXPECT_TRUE(overlays().isEmpty());
    // A context-menu event on the card opens the same confirmation.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), card->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(card, &menu);
    ASSERT_EQ(overlays().size(), 1);
    QTest::keyClick(overlays().first(), Qt::Key_Escape);
    EXPECT_TRUE(overlays().isEmpty());
    // A short wait lets any delete that was started run, so an empty deleted list really means
    // nothing was sent.
    QTest::qWait(10);
    EXPECT_TRUE(repository->deleted.isEmpty());

    // A failed delete leaves the card and says nothing.
    repository->failDelete = true;
    // A refused delete must leave the card in the list and show no notice.
    platform::log::LogCapture capture;
    card->confirmDelete();
    QTest::mouseClick(overlays().first()->findChild<QPushButton*>("loyaltyDeleteConfirm"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(list->cards().size(), 1);

    repository->failDelete = false;
    // The card is re-read from the list so the pointer is the list's current widget.
    card = list->cards().first();
    card->confirmDelete();
    QTest::mouseClick(overlays().first()->findChild<QPushButton*>("loyaltyDeleteConfirm"), Qt::LeftButton);
    // After a successful delete the list shows its empty text, the repository recorded the id, and
    // the last notice reports the deletion.
    ASSERT_TRUE(waitUntil([&] { return list->statusText() == environment.t("loyalty.empty"); }));
    EXPECT_EQ(repository->deleted, QStringList{"c1"});
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_EQ(notices().last()->text(), environment.t("loyalty.card_deleted"));
}

// ---- screens -----------------------------------------------------------------------------

TEST_F(LoyaltyViewsTest, EmptyWalletsAndTheCardsInOrder) {
    // The hub shows the empty text without an add button, while the cards screen offers one; each
    // screen's scanner uses its own height constant.
    auto* hub = place(new LoyaltyHubScreen(container));
    ASSERT_TRUE(waitUntil([&] { return !hub->cardList()->statusText().isEmpty(); }));
    EXPECT_EQ(hub->cardList()->statusText(), environment.t("loyalty.empty"));
    EXPECT_EQ(hub->cardList()->addButton(), nullptr) << "the hub offers no add button under the empty text";
    EXPECT_EQ(hub->scanner()->height(), LoyaltyHubScreen::kScannerHeight);
    delete hub;

    auto* cards = place(new LoyaltyCardsScreen(container));
    ASSERT_TRUE(waitUntil([&] { return !cards->cardList()->statusText().isEmpty(); }));
    ASSERT_NE(cards->cardList()->addButton(), nullptr);
    EXPECT_EQ(cards->scanner()->height(), LoyaltyCardsScreen::kScannerHeight);
    delete cards;

    // The repository returns the newer card first, and the screen must keep that order among its
    // card widgets.
    repository->cards = {sampleCard("new", "A", std::nullopt, "code128"), sampleCard("old", "B", std::nullopt, "code128")};
    container.invalidate(userLoyaltyCardsProvider);
    auto* filled = place(new LoyaltyCardsScreen(container));
    ASSERT_TRUE(waitUntil([&] { return filled->cardList()->cards().size() == 2; }));
    QStringList order;
    for (QWidget* w : filled->cardList()->findChildren<QWidget*>()) {
        if (auto* c = qobject_cast<LoyaltyFlipCard*>(w)) order.append(c->card().id);
    }
    EXPECT_EQ(order, (QStringList{"new", "old"}));
    EXPECT_NE(filled->cardList()->addButton(), nullptr) << "an outlined add button follows the cards";
}

// Entering a value on the hub opens the save form as a sheet. The programme is preselected from
// the value. The alias is the programme name followed by the last four digits, "···6789". The
// discount is prefilled as "3.0", and the raw value is shown.
TEST_F(LoyaltyViewsTest, ManualEntryOnTheHubOpensTheSheetWithTheProgrammeAndStoresTheCard) {
    auto* hub = place(new LoyaltyHubScreen(container));
    QTest::keyClicks(hub->manualField()->field(), "7701 2345 6789");
    QTest::keyClick(hub->manualField()->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return overlays().size() == 1; }));
    auto* panel = qobject_cast<LoyaltyCardFormPanel*>(overlays().first()->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(overlays().first()->placement(), LoyaltyOverlay::Placement::sheet);
    EXPECT_EQ(panel->programBox()->currentText(), QStringLiteral("Лукойл"));
    EXPECT_EQ(panel->aliasField()->text(), QStringLiteral("Лукойл ···6789"));
    EXPECT_EQ(panel->discountField()->text(), "3.0");
    EXPECT_EQ(panel->findChild<QLabel*>("loyaltyScanRaw")->text(), "7701 2345 6789");

    panel->bankCashbackField()->clear();
    // The comma decimal "2,5" is parsed as 2.5 before it reaches the repository.
    QTest::keyClicks(panel->bankCashbackField(), "2,5");
    QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlays().isEmpty(); }));
    ASSERT_EQ(repository->added.size(), 1);
    // Manual entry is saved with the format "manual" and the preselected programme's id.
    EXPECT_EQ(repository->added.first().format, "manual");
    EXPECT_EQ(repository->added.first().bankCashback, 2.5);
    EXPECT_EQ(repository->added.first().programId, "p-luk");
    ASSERT_TRUE(waitUntil([&] { return hub->cardList()->cards().size() == 1; }));
    EXPECT_EQ(notices().last()->text(), environment.t("loyalty.card_added"));
}

TEST_F(LoyaltyViewsTest, DismissingTheSheetStoresNothing) {
    auto* hub = place(new LoyaltyHubScreen(container));
    QTest::keyClicks(hub->manualField()->field(), "4276 0000");
    QTest::mouseClick(hub->manualField()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlays().size() == 1; }));
    LoyaltyOverlay* sheet = overlays().first();
    // The panel must sit more than 10 pixels down, so the click at y = 5 lands on the backdrop and
    // not on the form.
    ASSERT_GT(sheet->panel()->y(), 10);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 5));  // on the backdrop above the sheet
    EXPECT_TRUE(overlays().isEmpty());
    QTest::qWait(20);
    EXPECT_TRUE(repository->added.isEmpty());
}

// The first open fails while loading programmes and shows no form. Opening again through the
// floating button loads a second time and shows a dialog, not a sheet. The dialog has all three
// programmes, the first one selected, and a discount of "0".
TEST_F(LoyaltyViewsTest, TheAddDialogLoadsTheProgrammesAgainAfterAFailure) {
    auto* cards = place(new LoyaltyCardsScreen(container));
    repository->failPrograms = true;
    platform::log::LogCapture capture;
    cards->openAddDialog();
    ASSERT_TRUE(waitUntil([&] { return repository->programCalls == 1; }));
    QTest::qWait(20);
    EXPECT_TRUE(overlays().isEmpty());

    repository->failPrograms = false;
    QTest::mouseClick(cards->floatingAddButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlays().size() == 1; }));
    EXPECT_EQ(repository->programCalls, 2);
    auto* panel = qobject_cast<LoyaltyCardFormPanel*>(overlays().first()->panel());
    EXPECT_EQ(overlays().first()->placement(), LoyaltyOverlay::Placement::dialog);
    EXPECT_EQ(panel->programBox()->count(), 3);
    EXPECT_EQ(panel->programBox()->currentText(), QStringLiteral("Татнефть"));
    EXPECT_EQ(panel->discountField()->text(), "0");
    // The fields wear the theme even over a window without the application's style.
    for (QLineEdit* field : panel->findChildren<QLineEdit*>()) {
        // A pixel 8 pixels in from each field's right edge, at mid-height, must be dark, with
        // lightness under 100. This shows the theme reaches the fields inside a plain window.
        const QImage image = field->grab().toImage();
        const QColor ground = image.pixelColor(image.width() - 8, image.height() / 2);
        EXPECT_LT(ground.lightness(), 100) << field->objectName().toStdString() << " " << ground.name().toStdString();
    }
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(overlays().isEmpty());
    EXPECT_TRUE(repository->added.isEmpty());
}

TEST_F(LoyaltyViewsTest, NoProgrammesGiveANoticeAndNoForm) {
    // With an empty programme list, opening the add dialog gives a failed-to-load notice and no
    // overlay.
    repository->programs.clear();
    auto* hub = place(new LoyaltyHubScreen(container));
    hub->openAddDialog();
    ASSERT_TRUE(waitUntil([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices().last()->text(), environment.t("common.failed_to_load"));
    EXPECT_TRUE(overlays().isEmpty());
}

// ---- the personal-price label ------------------------------------------------------------

class StationPriceLabelTest : public ::testing::Test {
protected:
    // Each call builds a new container, so provider results are never cached from one container to
    // the next. The backend client and the fake repository are both overridden.
    std::unique_ptr<ProviderContainer> makeContainer() {
        return std::make_unique<ProviderContainer>(std::vector<platform::state::Override>{
            testing::BackendFixture::clientOverride(),
            loyaltyRepositoryProvider.overrideWithValue(std::static_pointer_cast<LoyaltyRepository>(repository))});
    }
    testing::LoyaltyUiEnvironment environment;
    // Supplies the user rows and the stored session; whether a session is stored before start()
    // decides signed in or signed out.
    testing::BackendFixture backend;
    std::shared_ptr<FakeLoyaltyRepository> repository = std::make_shared<FakeLoyaltyRepository>();
};

// Signed in: two labels for the same station and fuel show the same text from one repository call;
// the extra true argument does not change the text.
TEST_F(StationPriceLabelTest, SignedInWithSavingsShowsThePrice) {
    backend.rows.insert("user-1", testing::userRow("user-1", "Anna"));
    backend.storeSession("user-1");
    backend.start();
    repository->price = PriceForYouResult{51.9, 1.2};
    auto container = makeContainer();
    StationPriceForYouLabel first(*container, "st-1", "petrol_95");
    StationPriceForYouLabel second(*container, "st-1", "petrol_95", true);
    ASSERT_TRUE(waitUntil([&] { return !first.text().isEmpty(); }));
    EXPECT_EQ(first.text(), environment.t("loyalty.price_for_you", {{"price", "51.9"}}));
    EXPECT_EQ(second.text(), first.text());
    EXPECT_EQ(repository->priceCalls, 1) << "two labels of one station share one call";

    // A new station makes a second call. With a second value of 0 the label stays empty and
    // collapses to zero height.
    repository->price = PriceForYouResult{55, 0};
    StationPriceForYouLabel none(*container, "st-2", "petrol_95");
    ASSERT_TRUE(waitUntil([&] { return repository->priceCalls == 2; }));
    QTest::qWait(10);
    EXPECT_TRUE(none.text().isEmpty()) << "no saving, nothing shown";
    EXPECT_EQ(none.height(), 0);
}

// No session is stored before start(), so the label must never ask the repository; 50 ms gives any
// asynchronous request time to show up in priceCalls.
TEST_F(StationPriceLabelTest, SignedOutNeverAsks) {
    backend.start();
    repository->price = PriceForYouResult{51.9, 1.2};
    auto container = makeContainer();
    StationPriceForYouLabel label(*container, "st-1", "petrol_95");
    QTest::qWait(50);
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_EQ(repository->priceCalls, 0);
}

}  // namespace
}  // namespace korvanta
