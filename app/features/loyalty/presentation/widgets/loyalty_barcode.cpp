/*
 * Turns a card number into a barcode and paints it. A format text maps to a symbology, ZXing
 * encodes the content into a grayscale image with one pixel per module (a single row for linear
 * codes), layoutLoyaltyBarcode sizes whole-device-pixel modules with quiet zones inside a box, and
 * paintLoyaltyBarcode draws the dark runs as rectangles, or paints the number as large text when
 * the layout does not fit.
 */
#include "features/loyalty/presentation/widgets/loyalty_barcode.h"

#define ZX_USE_UTF8
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <exception>

namespace korvanta {

namespace {

// Code128 also serves any value the switch does not name.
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

QFont monoFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The number in words' stead: as large as fits the box, broken after a dash or a space where
// it must break, anywhere only when a piece is longer than a line.
void paintAsText(QPainter& painter, const QRectF& box, const QString& content) {
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Starts at a quarter of the box height within 10..22 px and shrinks until the wrapped text
    // fits; a 60 px box starts at 15. If nothing fits, the loop ends at 9 and that size is used
    // anyway.
    int size = std::clamp(int(box.height() / 4), 10, 22);
    for (; size > 9; --size) {
        painter.setFont(monoFont(size, true));
        const QRectF needed = painter.boundingRect(box, content, option);
        if (needed.height() <= box.height() && needed.width() <= box.width()) break;
    }
    painter.setFont(monoFont(size, true));
    painter.setPen(Qt::black);
    painter.drawText(box, content, option);
}

// The smallest module of a readable symbol: one logical pixel's worth of device pixels.
int minimumModulePixels(double devicePixelRatio) {
    // The small epsilon keeps a ratio a hair below a whole number from flooring one lower; a ratio
    // of 1.5 gives 1, and below 1 the result is still 1.
    return std::max(1, int(std::floor(devicePixelRatio + 1e-9)));
}

// Bars this much shorter than their width are hard to aim at; below this the text is shown.
constexpr double kMinBarHeight = 24;

}  // namespace

// Substring tests on the lower-cased text, ean13 before ean8: 'EAN13' gives ean13, 'QR_CODE' gives
// qrCode, and any unmatched text, empty included, gives code128.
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
    // Empty content or content over 512 characters gets no image.
    if (content.isEmpty() || content.size() > kMaxContentLength) return std::nullopt;
    try {
        ZXing::MultiFormatWriter writer(zxingFormat(symbology));
        // No margin from ZXing: the quiet zones come from loyaltyBarcodeQuietModules when the
        // layout divides the box.
        writer.setMargin(0);
        if (symbology == LoyaltyBarcodeSymbology::qrCode) writer.setEncoding(ZXing::CharacterSet::UTF8);
        // Width and height 0 leave sizing to the layout; each matrix cell is read as one module.
        const ZXing::BitMatrix matrix = writer.encode(content.toStdWString(), 0, 0);
        const int width = matrix.width();
        // A linear code keeps only its first row; its bars take their height from the layout.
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

int loyaltyBarcodeQuietModules(LoyaltyBarcodeSymbology symbology) {
    switch (symbology) {
    case LoyaltyBarcodeSymbology::ean13: return 11;
    case LoyaltyBarcodeSymbology::ean8: return 7;
    case LoyaltyBarcodeSymbology::qrCode: return 4;
    case LoyaltyBarcodeSymbology::code39:
    case LoyaltyBarcodeSymbology::code128: break;
    }
    return 10;
}

LoyaltyBarcodeLayout layoutLoyaltyBarcode(const QString& content, LoyaltyBarcodeSymbology symbology, const QRectF& box,
                                          double devicePixelRatio) {
    LoyaltyBarcodeLayout layout;
    layout.quietModules = loyaltyBarcodeQuietModules(symbology);
    layout.modules = encodeLoyaltyBarcode(content, symbology);
    if (!layout.modules || box.width() <= 0 || box.height() <= 0) return layout;
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QRectF device(box.left() * dpr, box.top() * dpr, box.width() * dpr, box.height() * dpr);
    const int width = layout.modules->width();
    // A symbol 100 modules wide with 10 quiet modules a side needs 120: a 300 px box at ratio 2
    // gives floor(600 / 120) = 5 device pixels a module, and the 500 px symbol starts 50 device
    // pixels in.
    const int total = width + 2 * layout.quietModules;
    if (isLinear(symbology)) {
        // The human-readable line: as large as the box allows, never wider than it.
        int size = std::clamp(int(box.height() / 7), 10, 16);
        while (size > 8 && QFontMetricsF(monoFont(size, false)).horizontalAdvance(content) > box.width()) --size;
        const double textHeight = QFontMetricsF(monoFont(size, false)).height() + 4;
        // The bars get the height above the text line (font height plus 4), in device pixels,
        // rounded down.
        const double barsHeight = std::floor((box.height() - textHeight) * dpr);
        const int module = int(std::floor(device.width() / total));
        // Modules below one logical pixel or bars under 24 logical pixels leave modulePixels and
        // symbol unset.
        if (module < minimumModulePixels(dpr) || barsHeight < kMinBarHeight * dpr) return layout;
        const int symbolWidth = module * width;
        // Rounded down to whole device pixels so each bar lands on the pixel grid; the quiet zones
        // are the space left on either side and are not drawn.
        const int left = int(std::floor(device.left() + (device.width() - symbolWidth) / 2.0));
        const int top = int(std::ceil(device.top()));
        layout.modulePixels = module;
        layout.symbol = QRect(left, top, symbolWidth, int(barsHeight));
        layout.textPixelSize = size;
        // Back in logical units, starting right under the bars.
        layout.textBox = QRectF(box.left(), (top + barsHeight) / dpr, box.width(), textHeight);
        return layout;
    }
    // QR modules are square, so the shorter side of the box sets the module and the symbol is
    // centred both ways.
    const int module = int(std::floor(std::min(device.width(), device.height()) / total));
    if (module < minimumModulePixels(dpr)) return layout;
    const int side = module * width;
    layout.modulePixels = module;
    layout.symbol = QRect(int(std::floor(device.left() + (device.width() - side) / 2.0)),
                          int(std::floor(device.top() + (device.height() - side) / 2.0)), side,
                          module * layout.modules->height());
    return layout;
}

bool paintLoyaltyBarcode(QPainter& painter, const QRectF& box, const QString& content,
                         LoyaltyBarcodeSymbology symbology) {
    painter.save();
    const double dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const LoyaltyBarcodeLayout layout = layoutLoyaltyBarcode(content, symbology, box, dpr);
    if (!layout.fits()) {
        paintAsText(painter, box, content);
        painter.restore();
        return false;
    }
    // Whole device pixels: each run of dark modules is one rectangle on the pixel grid.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QImage& modules = *layout.modules;
    const int m = layout.modulePixels;
    const int rows = isLinear(symbology) ? 1 : modules.height();
    // A linear symbol is one row stretched to the full bar height; each QR row is one module tall.
    const int rowHeight = isLinear(symbology) ? layout.symbol.height() : m;
    for (int y = 0; y < rows; ++y) {
        const uchar* line = modules.constScanLine(y);
        for (int x = 0; x < modules.width();) {
            if (line[x] != 0) {
                ++x;
                continue;
            }
            // Adjacent dark modules merge into one rectangle: for 0,0,255,0 that is a run of two
            // at x=0 and one at x=3.
            int run = 1;
            while (x + run < modules.width() && line[x + run] == 0) ++run;
            const QRectF bar(layout.symbol.left() + x * m, layout.symbol.top() + y * rowHeight, run * m, rowHeight);
            // The layout is in device pixels, so each bar is divided back by the ratio for the
            // logical-unit painter.
            painter.drawRect(QRectF(bar.left() / dpr, bar.top() / dpr, bar.width() / dpr, bar.height() / dpr));
            x += run;
        }
    }
    if (isLinear(symbology)) {
        painter.setFont(monoFont(layout.textPixelSize, false));
        painter.setPen(Qt::black);
        painter.drawText(layout.textBox, Qt::AlignCenter, content);
    }
    painter.restore();
    return true;
}

}  // namespace korvanta
