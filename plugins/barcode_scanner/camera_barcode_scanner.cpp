/*
 * Runs one camera through a Qt capture session into a video sink that keeps only the newest frame
 * and marks it fresh for two independent timers. detectTimer_ decodes the frame with the
 * BarcodeFrameDecoder and emits any barcodes found, and previewTimer_ emits it as a scaled JPEG.
 * start must succeed before either timer runs. Frames arriving between ticks are overwritten, so
 * each kept frame is decoded and previewed at most once. Camera errors stop both timers and are
 * reported through cameraFailed.
 */
#include "plugins/barcode_scanner/camera_barcode_scanner.h"

#include "runtime/plugin_channels.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>

namespace korvanta::plugins {

CameraBarcodeScanner::CameraBarcodeScanner(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), decoder_(options_.formats) {
    // Intervals below 50 ms are raised to 50, so a detectionIntervalMs of 0 decodes at most every
    // 50 ms.
    detectTimer_.setInterval(std::max(50, options_.detectionIntervalMs));
    previewTimer_.setInterval(kPreviewIntervalMs);
    connect(&detectTimer_, &QTimer::timeout, this, &CameraBarcodeScanner::detect);
    connect(&previewTimer_, &QTimer::timeout, this, &CameraBarcodeScanner::sendPreview);
}

CameraBarcodeScanner::~CameraBarcodeScanner() {
    detectTimer_.stop();
    previewTimer_.stop();
    if (camera_) camera_->stop();
}

bool CameraBarcodeScanner::start(QString* errorCode, QString* errorMessage) {
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (devices.isEmpty()) {
        *errorCode = QString::fromLatin1(runtime::codes::kCameraUnsupported);
        *errorMessage = QStringLiteral("No camera on this machine");
        return false;
    }
    // When the back camera is preferred but no device reports BackFace, the system default is
    // kept.
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (options_.preferBackCamera) {
        for (const QCameraDevice& candidate : devices) {
            if (candidate.position() == QCameraDevice::BackFace) {
                device = candidate;
                break;
            }
        }
    }
    camera_ = std::make_unique<QCamera>(device);
    session_ = std::make_unique<QMediaCaptureSession>();
    sink_ = std::make_unique<QVideoSink>();
    session_->setCamera(camera_.get());
    session_->setVideoSink(sink_.get());
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        latest_ = frame;
        fresh_ = true;
        previewFresh_ = true;
    });
    // This is connected before start() so that an error signalled while starting is handled here
    // too. Messages containing "permission" or "denied", in any case, map to the permission code
    // and all others to the generic one.
    connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& message) {
        detectTimer_.stop();
        previewTimer_.stop();
        const bool refused = message.contains(QLatin1String("permission"), Qt::CaseInsensitive) ||
                             message.contains(QLatin1String("denied"), Qt::CaseInsensitive);
        emit cameraFailed(QString::fromLatin1(refused ? runtime::codes::kCameraPermissionDenied
                                                      : runtime::codes::kCameraGenericError),
                          message);
    });
    camera_->start();
    // A camera that fails on start is released together with its session and sink, which leaves
    // isActive and hasTorch false.
    if (camera_->error() != QCamera::NoError) {
        *errorCode = QString::fromLatin1(runtime::codes::kCameraGenericError);
        *errorMessage = camera_->errorString();
        camera_.reset();
        session_.reset();
        sink_.reset();
        return false;
    }
    // torchOn_ starts false, so this single toggle turns the torch on.
    if (options_.torchOn && hasTorch()) toggleTorch();
    detectTimer_.start();
    previewTimer_.start();
    return true;
}

bool CameraBarcodeScanner::isActive() const {
    return camera_ && camera_->isActive();
}

bool CameraBarcodeScanner::hasTorch() const {
    return camera_ && camera_->isTorchModeSupported(QCamera::TorchOn);
}

bool CameraBarcodeScanner::toggleTorch() {
    // Without a torch, the stored state is returned unchanged.
    if (!hasTorch()) return torchOn_;
    torchOn_ = !torchOn_;
    camera_->setTorchMode(torchOn_ ? QCamera::TorchOn : QCamera::TorchOff);
    return torchOn_;
}

void CameraBarcodeScanner::decodeFrame(const QImage& frame) {
    const QList<DecodedBarcode> found = decoder_.decode(frame);
    if (!found.isEmpty()) emit barcodesDetected(found);
}

void CameraBarcodeScanner::detect() {
    // fresh_ is cleared before decoding so the same frame is not decoded twice. A signal is
    // emitted only when something is found.
    if (!fresh_ || !latest_.isValid()) return;
    fresh_ = false;
    decodeFrame(latest_.toImage());
}

void CameraBarcodeScanner::sendPreview() {
    if (!previewFresh_ || !latest_.isValid()) return;
    previewFresh_ = false;
    const QImage image = latest_.toImage();
    if (image.isNull()) return;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The width is capped at kPreviewWidth and never enlarged, and the frame is encoded as JPEG at
    // quality 70.
    image.scaledToWidth(std::min(kPreviewWidth, image.width()), Qt::FastTransformation).save(&buffer, "JPEG", 70);
    emit previewReady(jpeg);
}

}  // namespace korvanta::plugins
