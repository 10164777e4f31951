// The barcode-scanner plug-in: frames holding each of the seven formats (drawn with ZXing's
// writer, as a camera would see a card: scaled up, on a white ground, slightly grey) decode to
// the application's format names, only the formats asked for are found, and a machine without
// a camera refuses the scan with "unsupported" and the torch with "unavailable".
#include "plugins/barcode_scanner/barcode_frame_decoder.h"
#include "plugins/barcode_scanner/barcode_scanner_plugin.h"
#include "plugins/barcode_scanner/camera_barcode_scanner.h"
#include "runtime/event_channel.h"
#include "tests/plugins/method_call_helper.h"

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QCameraDevice>
#include <QMediaDevices>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvanta::plugins {
namespace {

using runtime::MethodResponse;
using testing::callMethod;

// A frame showing the code: modules scaled to `scale` pixels on a light grey ground with a
// wide quiet zone, the way a card fills part of a camera picture.
QImage frameOf(ZXing::BarcodeFormat format, const std::string& content, int scale = 3) {
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(0);
    const ZXing::BitMatrix matrix = writer.encode(content, 0, 0);
    const bool linear = (ZXing::BarcodeFormats(format) & ZXing::BarcodeFormat::LinearCodes) != ZXing::BarcodeFormats();
    const int rows = linear ? 60 : matrix.height();
    const int moduleRows = linear ? 1 : matrix.height();
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(QColor(235, 235, 230));
    QPainter painter(&frame);
    const int left = (640 - matrix.width() * scale) / 2;
    const int top = (480 - rows * (linear ? 1 : scale)) / 2;
    for (int y = 0; y < moduleRows; ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            if (!matrix.get(x, y)) continue;
            if (linear) {
                painter.fillRect(left + x * scale, top, scale, rows * 2, QColor(20, 20, 25));
            } else {
                painter.fillRect(left + x * scale, top + y * scale, scale, scale, QColor(20, 20, 25));
            }
        }
    }
    return frame;
}

struct FormatCase {
    ZXing::BarcodeFormat format;
    std::string content;
    QString expectedName;
};

const FormatCase kCases[] = {
    {ZXing::BarcodeFormat::Code128, "2202200012345678", "code128"},
    {ZXing::BarcodeFormat::Code39, "LUK-7701-55", "code39"},
    {ZXing::BarcodeFormat::EAN13, "4607001774419", "ean13"},
    {ZXing::BarcodeFormat::EAN8, "96385074", "ean8"},
    {ZXing::BarcodeFormat::QRCode, "rosneft:7703123456", "qrCode"},
    {ZXing::BarcodeFormat::DataMatrix, "GPN 7704 5512", "dataMatrix"},
    {ZXing::BarcodeFormat::PDF417, "TATNEFT 0001 2345", "pdf417"},
};

TEST(BarcodeFrameDecoder, EachFormatDecodesToItsName) {
    const BarcodeFrameDecoder decoder(BarcodeFrameDecoder::knownFormats());
    EXPECT_EQ(BarcodeFrameDecoder::knownFormats(),
              (QStringList{"code128", "code39", "ean13", "ean8", "qrCode", "dataMatrix", "pdf417"}));
    for (const FormatCase& c : kCases) {
        const auto found = decoder.decode(frameOf(c.format, c.content));
        ASSERT_EQ(found.size(), 1) << c.expectedName.toStdString();
        EXPECT_EQ(found.first().format, c.expectedName);
        EXPECT_EQ(found.first().text, QString::fromStdString(c.content)) << c.expectedName.toStdString();
    }
}

TEST(BarcodeFrameDecoder, OnlyTheFormatsAskedForAreFound) {
    const BarcodeFrameDecoder qrOnly({QStringLiteral("qrCode"), QStringLiteral("no-such-format")});
    EXPECT_TRUE(qrOnly.decode(frameOf(ZXing::BarcodeFormat::EAN13, "4607001774419")).isEmpty());
    EXPECT_EQ(qrOnly.decode(frameOf(ZXing::BarcodeFormat::QRCode, "x1")).size(), 1);
    // A blank frame, a null frame and a huge frame give nothing and do not fail.
    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(qrOnly.decode(blank).isEmpty());
    EXPECT_TRUE(qrOnly.decode(QImage()).isEmpty());
    QImage huge(4000, 3000, QImage::Format_RGB32);
    huge.fill(Qt::white);
    EXPECT_TRUE(qrOnly.decode(huge).isEmpty());
}

TEST(CameraBarcodeScanner, DecodedFramesAreReportedWithTheirFormat) {
    CameraBarcodeScanner scanner({{QStringLiteral("ean8")}, true, 250, false});
    QSignalSpy spy(&scanner, &CameraBarcodeScanner::barcodesDetected);
    scanner.decodeFrame(frameOf(ZXing::BarcodeFormat::QRCode, "ignored"));
    scanner.decodeFrame(frameOf(ZXing::BarcodeFormat::EAN8, "96385074"));
    ASSERT_EQ(spy.size(), 1);
    const auto found = spy.first().first().value<QList<DecodedBarcode>>();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first(), (DecodedBarcode{"96385074", "ean8"}));
}

TEST(BarcodeScannerPlugin, WithoutACameraTheScanIsRefusedAndTheTorchUnavailable) {
    if (!QMediaDevices::videoInputs().isEmpty()) GTEST_SKIP() << "this machine has a camera";
    runtime::LocalMessenger messenger;
    BarcodeScannerPlugin plugin(&messenger);

    std::optional<MethodResponse> refusal;
    bool done = false;
    runtime::EventChannel events(&messenger, QString::fromLatin1(runtime::channels::kBarcodeScannerEvents));
    auto subscription = events.listen(QVariantMap{{"formats", QStringList{"qrCode"}}},
                                      {[](const QVariant&) {}, [&](const MethodResponse& error) { refusal = error; },
                                       [&] { done = true; }});
    ASSERT_TRUE(testing::spinUntil([&] { return refusal.has_value(); }));
    EXPECT_EQ(refusal->code, QStringLiteral("unsupported"));
    EXPECT_EQ(plugin.scanner(), nullptr);

    const QString channel = QString::fromLatin1(runtime::channels::kBarcodeScanner);
    const MethodResponse torch = callMethod(&messenger, channel, QStringLiteral("toggleTorch"));
    EXPECT_EQ(torch.code, QStringLiteral("unavailable"));
    EXPECT_EQ(callMethod(&messenger, channel, QStringLiteral("other")).kind, MethodResponse::Kind::NotImplemented);
}

}  // namespace
}  // namespace korvanta::plugins
