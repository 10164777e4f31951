/*
 * Bridges the camera scanner to the channels. Listening on the event channel builds a
 * CameraBarcodeScanner from the listen arguments, starts it, and forwards its detections, preview
 * JPEGs and camera failures as events; cancelling destroys the scanner and drops the sink. The one
 * method call, toggleTorch, acts on whichever scanner is running. A successful listen sets
 * scanner_ and sink_ together, and stopScanning clears them together.
 */
#include "plugins/barcode_scanner/barcode_scanner_plugin.h"

#include "plugins/barcode_scanner/camera_barcode_scanner.h"
#include "plugins/common/plugin_replies.h"

#include <QVariantMap>

namespace korvanta::plugins {

void BarcodeScannerPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new BarcodeScannerPlugin(registrar->messenger()));
}

BarcodeScannerPlugin::BarcodeScannerPlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(runtime::channels::kBarcodeScanner), parent),
      events_(messenger, QString::fromLatin1(runtime::channels::kBarcodeScannerEvents)) {
    runtime::StreamHandler handler;
    handler.onListen = [this](const QVariant& arguments, std::shared_ptr<runtime::EventSink> sink) {
        return listen(arguments, std::move(sink));
    };
    // Cancel stops the camera and never returns an error response.
    handler.onCancel = [this](const QVariant&) -> std::optional<runtime::MethodResponse> {
        stopScanning();
        return std::nullopt;
    };
    events_.setStreamHandler(std::move(handler));
}

BarcodeScannerPlugin::~BarcodeScannerPlugin() {
    closeEventStream(events_, sink_);
    scanner_.reset();
}

std::optional<runtime::MethodResponse> BarcodeScannerPlugin::listen(const QVariant& arguments,
                                                                    std::shared_ptr<runtime::EventSink> sink) {
    // A new listen replaces any running scanner and sink, so this plug-in has at most one camera
    // open.
    stopScanning();
    CameraBarcodeScanner::Options options;
    options.formats = stringListArgument(arguments, QStringLiteral("formats")).value_or(QStringList());
    // Any facing other than "front", including a missing one, prefers the back camera.
    options.preferBackCamera = stringArgument(arguments, QStringLiteral("facing")).value_or(QStringLiteral("back")) !=
                               QLatin1String("front");
    const QVariantMap map = arguments.toMap();
    // detectionTimeoutMs sets the interval between decode attempts, and the option's default stays
    // when the key is absent. The scanner raises values below 50 to 50.
    if (map.contains(QStringLiteral("detectionTimeoutMs"))) {
        options.detectionIntervalMs = map.value(QStringLiteral("detectionTimeoutMs")).toInt();
    }
    options.torchOn = map.value(QStringLiteral("torchEnabled")).toBool();

    auto scanner = std::make_unique<CameraBarcodeScanner>(options);
    QString code;
    QString message;
    // On failure the error goes back as the listen response and neither scanner_ nor sink_ is set,
    // so any earlier scanner, already stopped above, stays gone.
    if (!scanner->start(&code, &message)) return runtime::MethodResponse::error(code, message);

    sink_ = std::move(sink);
    // The handlers capture only a weak reference. Once sink_ and every other owner release the
    // sink, they send nothing rather than keep it alive.
    const std::weak_ptr<runtime::EventSink> weakSink = sink_;
    connect(scanner.get(), &CameraBarcodeScanner::barcodesDetected, this, [weakSink](const QList<DecodedBarcode>& found) {
        const auto target = weakSink.lock();
        if (!target) return;
        QVariantList barcodes;
        for (const DecodedBarcode& barcode : found) {
            barcodes.append(QVariantMap{{QStringLiteral("rawValue"), barcode.text},
                                        {QStringLiteral("format"), barcode.format}});
        }
        target->success(QVariantMap{{QStringLiteral("type"), QStringLiteral("barcodes")},
                                    {QStringLiteral("barcodes"), barcodes}});
    });
    connect(scanner.get(), &CameraBarcodeScanner::previewReady, this, [weakSink](const QByteArray& jpeg) {
        if (const auto target = weakSink.lock()) {
            target->success(QVariantMap{{QStringLiteral("type"), QStringLiteral("frame")}, {QStringLiteral("jpeg"), jpeg}});
        }
    });
    connect(scanner.get(), &CameraBarcodeScanner::cameraFailed, this,
            [weakSink](const QString& failure, const QString& text) {
                if (const auto target = weakSink.lock()) target->error(failure, text);
            });
    scanner_ = std::move(scanner);
    // Returning no response accepts the listen.
    return std::nullopt;
}

void BarcodeScannerPlugin::stopScanning() {
    scanner_.reset();
    sink_.reset();
}

void BarcodeScannerPlugin::handleMethodCall(const runtime::MethodCall& call, const runtime::MethodResult& result) {
    if (call.method == QLatin1String("toggleTorch")) {
        if (!scanner_) {
            result.error(QString::fromLatin1(kUnavailableCode), QStringLiteral("The camera is not running"));
            return;
        }
        // Both error answers leave the torch untouched; otherwise the answer is the torch state
        // after the flip.
        if (!scanner_->hasTorch()) {
            result.error(QString::fromLatin1(runtime::codes::kCameraUnsupported),
                         QStringLiteral("This camera has no torch"));
            return;
        }
        result.success(scanner_->toggleTorch());
        return;
    }
    result.notImplemented();
}

}  // namespace korvanta::plugins
