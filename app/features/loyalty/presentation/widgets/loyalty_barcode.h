// A loyalty card's barcode as the cashier scans it: the symbology chosen from the card's format
// name, the bars or modules made with ZXing-C++, and the painting (bars in black on the
// caller's white ground, the human-readable text under linear codes). Content the symbology
// cannot carry (letters in an EAN-13, a wrong check digit) is painted as the number in text.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace korvanta {

enum class LoyaltyBarcodeSymbology { code128, code39, ean8, ean13, qrCode };

// The format name lower-cased: "ean13" -> EAN-13, "ean8" -> EAN-8, "qr" -> QR, "code39" ->
// Code 39, anything else (code128, dataMatrix, pdf417, manual, ...) -> Code 128.
LoyaltyBarcodeSymbology loyaltyBarcodeSymbologyFor(const QString& format);
QString loyaltyBarcodeSymbologyName(LoyaltyBarcodeSymbology symbology);

// The code as a one-pixel-per-module picture (black on white, no quiet zone; linear codes are
// one row high), or none when the content cannot be encoded in the symbology.
std::optional<QImage> encodeLoyaltyBarcode(const QString& content, LoyaltyBarcodeSymbology symbology);

// Paints the code into box (whole modules, centred, with a quiet zone where the box allows);
// linear codes get the content written under the bars. Answers false when the content could
// not be encoded and was painted as text instead.
bool paintLoyaltyBarcode(QPainter& painter, const QRectF& box, const QString& content,
                         LoyaltyBarcodeSymbology symbology);

}  // namespace korvanta
