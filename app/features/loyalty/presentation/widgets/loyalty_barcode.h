// A loyalty card's barcode as the cashier scans it: the symbology chosen from the card's format
// name, the bars or modules made with ZXing-C++, and the painting (bars in black on the
// caller's white ground, the human-readable text under linear codes). Content the symbology
// cannot carry (letters in an EAN-13, a wrong check digit) is painted as the number in text.
//
// A till scanner needs sharp bars of one width and a quiet zone around them, so the code is
// drawn with a whole number of device pixels per module (two or more where the box allows),
// aligned to the device's pixel grid, with the symbology's quiet zone inside the box (ten
// modules beside Code 128 and Code 39, eleven and seven beside EAN-13 and EAN-8, four round a
// QR code). Code 128 uses its digit-pair subset for runs of digits, which halves a number's
// width. A code that does not fit the box even at one module per pixel is written out as
// text instead: a clipped or squeezed symbol never reaches the screen.
#pragma once

#include <QImage>
#include <QRect>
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

// How the code sits in a box: the modules, the device pixels per module and the symbol's
// place (device pixels, quiet zone outside it). No modules: drawn as text.
struct LoyaltyBarcodeLayout {
    std::optional<QImage> modules;
    int modulePixels = 0;
    int quietModules = 0;
    QRect symbol;        // in device pixels
    QRectF textBox;      // the human-readable line under linear codes, in logical pixels
    int textPixelSize = 0;
    bool fits() const { return modules.has_value() && modulePixels > 0; }
};

// Quiet zone, in modules, on each side of the symbol.
int loyaltyBarcodeQuietModules(LoyaltyBarcodeSymbology symbology);

// The layout in box (logical pixels) on a device of the given pixel ratio.
LoyaltyBarcodeLayout layoutLoyaltyBarcode(const QString& content, LoyaltyBarcodeSymbology symbology, const QRectF& box,
                                          double devicePixelRatio = 1.0);

// Paints the code into box (on white the caller painted): the bars as the layout places them,
// linear codes with the content written under the bars. Answers false when the content was
// painted as text instead (the symbology cannot carry it, or it does not fit).
bool paintLoyaltyBarcode(QPainter& painter, const QRectF& box, const QString& content,
                         LoyaltyBarcodeSymbology symbology);

}  // namespace korvanta
