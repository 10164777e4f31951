// BarcodeScannerController: the camera barcode scanner of the barcode-scanner plug-in
// (methods on "korvanta/barcode_scanner", detections, preview frames and camera errors on
// "korvanta/barcode_scanner/events"). start() opens the camera with the chosen formats;
// destroying the controller (or stop()) releases it.
//
// Events the plug-in sends: {"type": "barcodes", "barcodes": [{"rawValue", "format"}]} for each
// detection, {"type": "frame", "jpeg": bytes} for the preview. A camera that cannot start is
// an error event (or a refused listen) whose code is one of kUnsupportedCode (no camera),
// kPermissionDeniedCode or kGenericErrorCode; without a plug-in the code is "unimplemented".
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/channels/platform_client.h"
#include "core/channels/platform_event_stream.h"
#include "platform/async/task.h"

namespace korvanta {


struct ScannedBarcode {
    std::optional<QString> rawValue;
    QString format;  // "code128", "code39", "ean13", "ean8", "qrCode", "dataMatrix", "pdf417", ...
    bool operator==(const ScannedBarcode&) const = default;
};

struct BarcodeScannerOptions {
    QStringList formats;
    QString facing = QStringLiteral("back");
    int detectionTimeoutMs = 250;
    bool torchEnabled = false;
    bool returnImage = false;
};

class BarcodeScannerController : public QObject {
    Q_OBJECT
public:
    static constexpr const auto& kChannelName = runtime::channels::kBarcodeScanner;
    static constexpr const auto& kEventsChannelName = runtime::channels::kBarcodeScannerEvents;
    static constexpr const auto& kUnsupportedCode = runtime::codes::kCameraUnsupported;
    static constexpr const auto& kPermissionDeniedCode = runtime::codes::kCameraPermissionDenied;
    static constexpr const auto& kGenericErrorCode = runtime::codes::kCameraGenericError;

    // A null messenger means the runtime's messenger (none: the camera reports "unimplemented").
    explicit BarcodeScannerController(runtime::BinaryMessenger* messenger = nullptr, QObject* parent = nullptr);
    ~BarcodeScannerController() override;

    // Opens the camera (again after stop()); ignored while running.
    void start(BarcodeScannerOptions options);
    void stop();
    bool isRunning() const { return events_ != nullptr; }
    // Toggles the torch and answers whether it is now on. Fails with PlatformException when the
    // camera has no torch or is not running. The controller must outlive the task.
    Task<bool> toggleTorch();

signals:
    void detected(const QList<korvanta::ScannedBarcode>& barcodes);
    void previewFrame(const QImage& frame);
    void cameraFailed(const QString& code, const QString& message);

private:
    void onEvent(const QVariant& event);

    PlatformCaller channel_;
    QPointer<PlatformEventStream> events_;
};

}  // namespace korvanta
