/*
 * Keeps the seven application format names and their ZXing format flags in one static table, which
 * knownFormats, formatFlag and formatName all walk in table order. The constructor folds the
 * requested names into one bitmask. decode turns a frame into an 8-bit grayscale view, asks ZXing
 * for barcodes of just those formats, and keeps only the valid results whose format maps back to a
 * name.
 */
#include "plugins/barcode_scanner/barcode_frame_decoder.h"

#define ZX_USE_UTF8
#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <array>
#include <utility>

namespace korvanta::plugins {

namespace {

// The table is built on the first call and then shared. Its order is the order knownFormats
// reports, and the first match wins in both lookups.
const std::array<std::pair<const char*, ZXing::BarcodeFormat>, 7>& formatTable() {
    static const std::array<std::pair<const char*, ZXing::BarcodeFormat>, 7> table{{
        {"code128", ZXing::BarcodeFormat::Code128},
        {"code39", ZXing::BarcodeFormat::Code39},
        {"ean13", ZXing::BarcodeFormat::EAN13},
        {"ean8", ZXing::BarcodeFormat::EAN8},
        {"qrCode", ZXing::BarcodeFormat::QRCode},
        {"dataMatrix", ZXing::BarcodeFormat::DataMatrix},
        {"pdf417", ZXing::BarcodeFormat::PDF417},
    }};
    return table;
}

// Frames larger than this are scaled down first: decoding time grows with the pixels, and
// card barcodes stay readable at this size.
constexpr int kMaxSide = 1280;

}  // namespace

QStringList BarcodeFrameDecoder::knownFormats() {
    QStringList names;
    for (const auto& entry : formatTable()) names.append(QString::fromLatin1(entry.first));
    return names;
}

std::optional<int> BarcodeFrameDecoder::formatFlag(const QString& name) {
    for (const auto& entry : formatTable()) {
        if (name == QLatin1String(entry.first)) return int(entry.second);
    }
    return std::nullopt;
}

QString BarcodeFrameDecoder::formatName(int flag) {
    for (const auto& entry : formatTable()) {
        if (int(entry.second) == flag) return QString::fromLatin1(entry.first);
    }
    return {};
}

BarcodeFrameDecoder::BarcodeFrameDecoder(const QStringList& formats) {
    for (const QString& name : formats) {
        // Each known name ORs its flag into formats_. For ["ean13", "foo"] only EAN13 is set,
        // while ["foo"] or an empty list leaves 0 and falls through to all seven flags below.
        if (const auto flag = formatFlag(name)) formats_ |= *flag;
    }
    if (formats_ == 0) {
        for (const auto& entry : formatTable()) formats_ |= int(entry.second);
    }
}

QList<DecodedBarcode> BarcodeFrameDecoder::decode(const QImage& frame) const {
    QList<DecodedBarcode> found;
    if (frame.isNull()) return found;
    QImage gray = frame;
    // Scaling keeps the aspect ratio, so a 1920x1080 frame becomes 1280x720, and a frame within
    // 1280 on both sides is left as it is.
    if (gray.width() > kMaxSide || gray.height() > kMaxSide) {
        gray = gray.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    gray = gray.convertToFormat(QImage::Format_Grayscale8);
    // The view reads gray's pixels in place, so gray must stay alive until ReadBarcodes returns.
    // bytesPerLine passes the row stride, since QImage rows can be padded past the width.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    // formats_ holds ORed flags and is cast back here so that BarcodeFormats receives the whole
    // set.
    hints.setFormats(ZXing::BarcodeFormats(static_cast<ZXing::BarcodeFormat>(formats_)));
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid()) continue;
        const QString name = formatName(int(result.format()));
        // Results whose format has no application name are skipped.
        if (name.isEmpty()) continue;
        found.append({QString::fromStdString(result.text()), name});
    }
    return found;
}

}  // namespace korvanta::plugins
