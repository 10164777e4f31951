// The loyalty scanner through real widgets and events (offscreen): its repeat rule, its fallback
// without a camera (no plug-in, and the real plug-in on a machine without one), the torch button
// and manual entry.
#include "tests/app/features/loyalty/loyalty_views_fixture.h"
#include "tests/support/encoded_image.h"

namespace korvanta {
namespace {

// ---- scanner -----------------------------------------------------------------------------

TEST(LoyaltyScanGate, RepeatsWithinFourSecondsAreIgnored) {
    LoyaltyScanGate gate;
    struct Step {
        const char* raw;
        qint64 at;
        bool accepted;
    };
    // Values are compared trimmed, so " 7701 1 " repeats "7701 1". The window is 4000 ms from the
    // acceptance: 3999 is refused and 4000 accepted. Only the last accepted value is remembered,
    // so "7701 1" at 4002 passes right after "4276 2". A blank or empty value is never accepted.
    const Step steps[] = {
        {"7701 1", 0, true},    {" 7701 1 ", 1000, false}, {"7701 1", 3999, false},
        {"7701 1", 4000, true},  // four seconds after the first acceptance
        {"4276 2", 4001, true},  // a different card at once
        {"7701 1", 4002, true},  {"   ", 9000, false},     {"", 9000, false},
    };
    // `at` is a time in milliseconds, handed to accept directly.
    for (const Step& s : steps) EXPECT_EQ(gate.accept(s.raw, s.at).has_value(), s.accepted) << s.raw << " at " << s.at;
}

TEST_F(LoyaltyViewsTest, DetectionsAreTrimmedParsedAndDeduplicated) {
    QList<LoyaltyBarcodeScan> scans;
    // A fake clock in milliseconds, injected through setClock, makes the repeat window
    // deterministic.
    qint64 now = 10'000;
    auto* view = window.place(new LoyaltyScannerView([&](const LoyaltyBarcodeScan& s) { scans.append(s); }, 220));
    view->setClock([&] { return now; });
    // An empty detection, a null value and a blank value each deliver nothing.
    view->handleDetection({});
    view->handleDetection({ScannedBarcode{std::nullopt, "qrCode"}});
    view->handleDetection({ScannedBarcode{QString("  "), "qrCode"}});
    // Only the first usable value of a detection is delivered; "other" never reaches scans.
    view->handleDetection({ScannedBarcode{QString(" 7701 2345 "), "qrCode"}, ScannedBarcode{QString("other"), "ean8"}});
    now += 1000;
    // At 11000, 1000 ms after the acceptance, the same value is refused.
    view->handleDetection({ScannedBarcode{QString("7701 2345"), "qrCode"}});
    // A different value is accepted at once and becomes the remembered one.
    view->handleDetection({ScannedBarcode{QString("ABC"), "dataMatrix"}});
    now += 3000;
    // At 14000, 4000 ms after the first acceptance, "7701 2345" passes again: it differs from the
    // last accepted "ABC".
    view->handleDetection({ScannedBarcode{QString("7701 2345"), "qrCode"}});
    ASSERT_EQ(scans.size(), 3);
    // The raw value is trimmed, the format is passed through, and the 7701 prefix picks lukoil.
    EXPECT_EQ(scans[0], (LoyaltyBarcodeScan{"7701 2345", "qrCode", QString("lukoil")}));
    EXPECT_EQ(scans[1].format, "dataMatrix");
    EXPECT_EQ(scans[2].raw, "7701 2345");
}

TEST_F(LoyaltyViewsTest, WithoutAScannerPlugInTheFallbackAndManualHintShow) {
    // No messenger is given, so there is no scanner plug-in to talk to and the camera must fail.
    auto* view = window.place(new LoyaltyScannerView({}, 180));
    // The camera error arrives asynchronously, so the test polls for it.
    ASSERT_TRUE(waitUntil([&] { return view->cameraErrorCode().has_value(); }));
    EXPECT_TRUE(view->showsFallback());
    EXPECT_TRUE(view->showsManualHint());
    EXPECT_EQ(view->findChild<QLabel*>("loyaltyScannerFallbackText")->text(), environment.t("loyalty.scanner_camera_error"));
    EXPECT_EQ(view->findChild<QLabel*>("loyaltyScannerManualHint")->text(), environment.t("loyalty.scanner_manual_hint"));
    EXPECT_EQ(view->torchButton()->toolTip(), environment.t("loyalty.scanner_torch"));
}

TEST_F(LoyaltyViewsTest, WithTheRealPlugInAndNoCameraTheFallbackShows) {
    // On a machine with a camera, the real plug-in would open it, and the fallback would not show.
    if (!QMediaDevices::videoInputs().isEmpty()) GTEST_SKIP() << "this machine has a camera";
    runtime::LocalMessenger messenger;
    // Constructing the plug-in on the messenger makes it answer the view's scanner channel.
    plugins::BarcodeScannerPlugin plugin(&messenger);
    auto* view = window.place(new LoyaltyScannerView({}, 220, &messenger));
    ASSERT_TRUE(waitUntil([&] { return view->cameraErrorCode().has_value(); }));
    // Without a camera, the real plug-in reports the controller's unsupported code.
    EXPECT_EQ(*view->cameraErrorCode(), BarcodeScannerController::kUnsupportedCode);
    EXPECT_TRUE(view->showsFallback());
    EXPECT_TRUE(view->showsManualHint());

    // The torch button: lit after one press, unlit after two (the flag follows the button).
    platform::log::LogCapture capture;
    // The button's loyaltyIcon property names the icon in use. Each click toggles torchOn even
    // though there is no camera, and the icon follows it.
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
    // The view listens on the controller's events channel. Registering a handler here lets the
    // test see the listen arguments and push events.
    runtime::EventChannel events(&messenger, QString::fromLatin1(BarcodeScannerController::kEventsChannelName));
    QVariant listenArguments;
    std::shared_ptr<runtime::EventSink> sink;
    runtime::StreamHandler handler;
    // Keeps the arguments and the sink. sink being set signals that the view has started
    // listening.
    handler.onListen = [&](const QVariant& arguments, std::shared_ptr<runtime::EventSink> given) {
        listenArguments = arguments;
        sink = std::move(given);
        return std::optional<runtime::MethodResponse>();
    };
    // Dropping the sink on cancel lets the end of the test see the view release the stream.
    handler.onCancel = [&](const QVariant&) {
        sink.reset();
        return std::optional<runtime::MethodResponse>();
    };
    events.setStreamHandler(handler);

    QList<LoyaltyBarcodeScan> scans;
    auto* view = window.place(new LoyaltyScannerView([&](const LoyaltyBarcodeScan& s) { scans.append(s); }, 220, &messenger));
    ASSERT_TRUE(waitUntil([&] { return sink != nullptr; }));
    const QVariantMap arguments = listenArguments.toMap();
    // The view asks for its own format list, the back camera, a 250 ms detection timeout and the
    // torch off.
    EXPECT_EQ(arguments.value("formats").toStringList(), LoyaltyScannerView::scannerFormats());
    EXPECT_EQ(arguments.value("facing").toString(), "back");
    EXPECT_EQ(arguments.value("detectionTimeoutMs").toInt(), 250);
    EXPECT_FALSE(arguments.value("torchEnabled").toBool());

    // A 64×48 red JPEG; its colour is checked in the grabbed view below.
    const QByteArray jpeg = testing::encodedImage({64, 48}, Qt::red, "JPEG");
    sink->success(QVariantMap{{"type", "frame"}, {"jpeg", jpeg}});
    const QVariantMap detection{{"type", "barcodes"},
                                {"barcodes", QVariantList{QVariantMap{{"rawValue", " 2202 2000 1234 "}, {"format", "pdf417"}}}}};
    // The same detection is sent twice within the repeat window, on the view's real clock, so only
    // one scan may arrive.
    sink->success(detection);
    sink->success(detection);
    ASSERT_TRUE(waitUntil([&] { return scans.size() == 1; }));
    // A short wait lets the second event be handled before the count is checked again.
    QTest::qWait(20);
    EXPECT_EQ(scans.size(), 1);
    // The value is trimmed, and the 2202 prefix picks sber.
    EXPECT_EQ(scans[0], (LoyaltyBarcodeScan{"2202 2000 1234", "pdf417", QString("sber")}));
    EXPECT_FALSE(view->showsFallback());
    // The centre pixel of the grabbed view is red only if the frame was decoded and drawn in the
    // preview.
    const QImage shown = view->grab().toImage();
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(centre.red(), 150) << "the preview frame fills the box";
    EXPECT_LT(centre.green(), 100);

    // Leaving the screen releases the camera.
    view->hide();
    // Hiding the view cancels the stream, which the handler turns into a null sink.
    ASSERT_TRUE(waitUntil([&] { return sink == nullptr; }));
}

TEST_F(LoyaltyViewsTest, ManualEntry) {
    QList<LoyaltyBarcodeScan> scans;
    auto* field = window.place(new LoyaltyManualBarcodeField([&](const LoyaltyBarcodeScan& s) { scans.append(s); }));
    // Spaces only, submitted by Return or by the button, deliver nothing and leave the text in the
    // field.
    QTest::keyClicks(field->field(), "   ");
    QTest::keyClick(field->field(), Qt::Key_Return);
    QTest::mouseClick(field->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(scans.isEmpty());
    EXPECT_EQ(field->field()->text(), "   ") << "spaces only leave the field as it was";

    field->field()->clear();
    // Return submits a trimmed value with the format "manual", and the field is cleared
    // afterwards.
    QTest::keyClicks(field->field(), " 4276 1234 ");
    QTest::keyClick(field->field(), Qt::Key_Return);
    ASSERT_EQ(scans.size(), 1);
    EXPECT_EQ(scans[0], (LoyaltyBarcodeScan{"4276 1234", "manual", QString("sber")}));
    EXPECT_TRUE(field->field()->text().isEmpty());
    QTest::keyClicks(field->field(), "X1");
    // The save button submits as well. "X1" matches no programme, so programCode stays empty.
    QTest::mouseClick(field->saveButton(), Qt::LeftButton);
    ASSERT_EQ(scans.size(), 2);
    EXPECT_EQ(scans[1].programCode, std::nullopt);
}

}  // namespace
}  // namespace korvanta
