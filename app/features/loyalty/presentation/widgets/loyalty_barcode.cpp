#include "features/loyalty/presentation/widgets/loyalty_barcode.h"

#define ZX_USE_UTF8
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>

namespace korvanta {

namespace {

ZXing::BarcodeFormat zxingFormat(LoyaltyBarcodeSymbology symbology) {
    switch (symbology) {
    case LoyaltyBarcodeSymbology::code39: return ZXing::BarcodeFormat::Code39;
    case LoyaltyBarcodeSymbology::ean8: return ZXing::BarcodeFormat::EAN8;
    case LoyaltyBarcodeSymbology::ean13: return ZXing::BarcodeFormat::EAN13;
    case LoyaltyBarcodeSymbology::qrCode: return ZXing::BarcodeFormat::QRCode;
    case LoyaltyBarcodeSymbology::code128: break;
    }
    return ZXing::BarcodeFormat::Code128;
}

bool isLinear(LoyaltyBarcodeSymbology symbology) {
    return symbology != LoyaltyBarcodeSymbology::qrCode;
}

// Longer content than any card carries is refused rather than drawn as an unreadable smear.
constexpr qsizetype kMaxContentLength = 512;

void paintAsText(QPainter& painter, const QRectF& box, const QString& content) {
    QFont font = painter.font();
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(std::clamp(int(box.height() / 4), 10, 22));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWrapAnywhere, content);
}

}  // namespace

LoyaltyBarcodeSymbology loyaltyBarcodeSymbologyFor(const QString& format) {
    const QString lower = format.toLower();
    if (lower.contains(QLatin1String("ean13"))) return LoyaltyBarcodeSymbology::ean13;
    if (lower.contains(QLatin1String("ean8"))) return LoyaltyBarcodeSymbology::ean8;
    if (lower.contains(QLatin1String("qr"))) return LoyaltyBarcodeSymbology::qrCode;
    if (lower.contains(QLatin1String("code39"))) return LoyaltyBarcodeSymbology::code39;
    return LoyaltyBarcodeSymbology::code128;
}

QString loyaltyBarcodeSymbologyName(LoyaltyBarcodeSymbology symbology) {
    switch (symbology) {
    case LoyaltyBarcodeSymbology::code39: return QStringLiteral("code39");
    case LoyaltyBarcodeSymbology::ean8: return QStringLiteral("ean8");
    case LoyaltyBarcodeSymbology::ean13: return QStringLiteral("ean13");
    case LoyaltyBarcodeSymbology::qrCode: return QStringLiteral("qrCode");
    case LoyaltyBarcodeSymbology::code128: break;
    }
    return QStringLiteral("code128");
}

std::optional<QImage> encodeLoyaltyBarcode(const QString& content, LoyaltyBarcodeSymbology symbology) {
    if (content.isEmpty() || content.size() > kMaxContentLength) return std::nullopt;
    try {
        ZXing::MultiFormatWriter writer(zxingFormat(symbology));
        writer.setMargin(0);
        if (symbology == LoyaltyBarcodeSymbology::qrCode) writer.setEncoding(ZXing::CharacterSet::UTF8);
        const ZXing::BitMatrix matrix = writer.encode(content.toStdWString(), 0, 0);
        const int width = matrix.width();
        const int height = isLinear(symbology) ? 1 : matrix.height();
        if (width <= 0 || height <= 0) return std::nullopt;
        QImage image(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < width; ++x) line[x] = matrix.get(x, y) ? 0 : 255;
        }
        return image;
    } catch (const std::exception&) {
        return std::nullopt;  // content the symbology cannot carry
    }
}

bool paintLoyaltyBarcode(QPainter& painter, const QRectF& box, const QString& content,
                         LoyaltyBarcodeSymbology symbology) {
    painter.save();
    const auto modules = encodeLoyaltyBarcode(content, symbology);
    if (!modules) {
        paintAsText(painter, box, content);
        painter.restore();
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    if (isLinear(symbology)) {
        QFont font = painter.font();
        font.setFamily(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(std::clamp(int(box.height() / 7), 10, 16));
        const double textHeight = QFontMetricsF(font).height() + 4;
        // Whole pixels per module, with ten modules of quiet zone on each side where possible.
        const int quiet = 10;
        const double available = box.width();
        int module = int(std::floor(available / (modules->width() + 2 * quiet)));
        if (module < 1) module = std::max(1, int(std::floor(available / modules->width())));
        const double barsWidth = double(module) * modules->width();
        const double left = std::round(box.left() + (box.width() - barsWidth) / 2);
        const double barsHeight = std::max(8.0, box.height() - textHeight);
        const double top = std::round(box.top());
        const uchar* line = modules->constScanLine(0);
        for (int x = 0; x < modules->width(); ++x) {
            if (line[x] == 0) painter.drawRect(QRectF(left + double(x) * module, top, module, barsHeight));
        }
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(box.left(), top + barsHeight, box.width(), textHeight), Qt::AlignCenter, content);
    } else {
        const int quiet = 4;
        const double side = std::min(box.width(), box.height());
        int module = int(std::floor(side / (modules->width() + 2 * quiet)));
        if (module < 1) module = std::max(1, int(std::floor(side / modules->width())));
        const double size = double(module) * modules->width();
        const double left = std::round(box.left() + (box.width() - size) / 2);
        const double top = std::round(box.top() + (box.height() - size) / 2);
        for (int y = 0; y < modules->height(); ++y) {
            const uchar* line = modules->constScanLine(y);
            for (int x = 0; x < modules->width(); ++x) {
                if (line[x] == 0) painter.drawRect(QRectF(left + double(x) * module, top + double(y) * module, module, module));
            }
        }
    }
    painter.restore();
    return true;
}

}  // namespace korvanta
