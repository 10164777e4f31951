// BarcodeFrameDecoder: finds barcodes in one camera frame with ZXing-C++, limited to the formats
// asked for, and names each format as the application knows it ("code128", "qrCode", ...).
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvanta::plugins {

struct DecodedBarcode {
    QString text;
    QString format;
    bool operator==(const DecodedBarcode&) const = default;
};

class BarcodeFrameDecoder {
public:
    // The formats this decoder knows, by the application's names, in the scanner's order.
    static QStringList knownFormats();

    // Unknown names are ignored; an empty (or wholly unknown) list means every known format.
    explicit BarcodeFrameDecoder(const QStringList& formats = {});

    // The barcodes found in the frame (none for a null frame), in ZXing's order.
    QList<DecodedBarcode> decode(const QImage& frame) const;

    // ZXing's format flag for a name, and the name for a flag (empty when not one of ours).
    static std::optional<int> formatFlag(const QString& name);
    static QString formatName(int flag);

private:
    int formats_ = 0;
};

}  // namespace korvanta::plugins
