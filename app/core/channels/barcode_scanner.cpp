/*
 * Drives the barcode-scanner plug-in. start() opens an event stream with the scan options as its
 * listen arguments, and the stream's lifetime is the camera session. stop() deletes the stream,
 * after which the QPointer reads null; isRunning() and the guard in start() both test that.
 * Detection and frame events become detected() and previewFrame(), and stream errors become
 * cameraFailed().
 */
#include "core/channels/barcode_scanner.h"

#include "core/channels/platform_event_stream.h"

#include <QVariantMap>

namespace korvanta {

BarcodeScannerController::BarcodeScannerController(runtime::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent), channel_(kChannelName, messenger) {}

BarcodeScannerController::~BarcodeScannerController() = default;

void BarcodeScannerController::start(BarcodeScannerOptions options) {
    // A second start() while the stream exists is ignored, so new options take effect only after
    // stop().
    if (events_) return;
    const QVariantMap arguments{
        {QStringLiteral("formats"), options.formats},
        {QStringLiteral("facing"), options.facing},
        {QStringLiteral("detectionTimeoutMs"), options.detectionTimeoutMs},
        {QStringLiteral("torchEnabled"), options.torchEnabled},
        {QStringLiteral("returnImage"), options.returnImage},
    };
    events_ = new PlatformEventStream(channel_.messenger(), QString::fromLatin1(kEventsChannelName), arguments, this);
    events_->setQueueEnabled(false);
    connect(events_, &PlatformEventStream::eventReceived, this, &BarcodeScannerController::onEvent);
    connect(events_, &PlatformEventStream::errorReceived, this,
            [this](const QString& code, const QString& message, const QVariant&) { emit cameraFailed(code, message); });
}

void BarcodeScannerController::stop() {
    // Deleting a null pointer does nothing, so stop() when not running is harmless.
    delete events_.data();
}

Task<bool> BarcodeScannerController::toggleTorch() {
    return channel_.callForBool(QStringLiteral("toggleTorch"));
}

void BarcodeScannerController::onEvent(const QVariant& event) {
    const QVariantMap map = event.toMap();
    const QString type = map.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("barcodes")) {
        QList<ScannedBarcode> barcodes;
        const QVariantList list = map.value(QStringLiteral("barcodes")).toList();
        for (const QVariant& item : list) {
            const QVariantMap entry = item.toMap();
            ScannedBarcode barcode;
            const QVariant raw = entry.value(QStringLiteral("rawValue"));
            // A rawValue that is not a string leaves the optional empty, which keeps it apart from
            // an empty string.
            if (raw.typeId() == QMetaType::QString) barcode.rawValue = raw.toString();
            barcode.format = entry.value(QStringLiteral("format")).toString();
            barcodes.append(barcode);
        }
        emit detected(barcodes);
    } else if (type == QLatin1String("frame")) {
        // Frames over 4 * 1024 * 1024 bytes are dropped without an attempt to decode them.
        const QByteArray jpeg = map.value(QStringLiteral("jpeg")).toByteArray();
        QImage image;
        // Preview frames are small; anything that does not decode is skipped.
        if (jpeg.size() <= 4 * 1024 * 1024 && image.loadFromData(jpeg, "JPEG")) emit previewFrame(image);
    }
}

}  // namespace korvanta
