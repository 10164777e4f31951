// CameraBarcodeScanner: one camera opened through Qt Multimedia for barcode scanning. The
// newest frame is kept as it arrives; every detection interval it is decoded (BarcodeFrameDecoder)
// and every preview interval a small JPEG of it is handed out for the application to show.
// With no camera on the machine start() fails with "unsupported"; a camera that fails later
// reports "genericError" (or "permissionDenied" when the system refused access).
#pragma once

#include "plugins/barcode_scanner/barcode_frame_decoder.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QVideoFrame>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace korvanta::plugins {

class CameraBarcodeScanner : public QObject {
    Q_OBJECT
public:
    static constexpr int kPreviewIntervalMs = 100;
    static constexpr int kPreviewWidth = 480;

    struct Options {
        QStringList formats;
        bool preferBackCamera = true;
        int detectionIntervalMs = 250;
        bool torchOn = false;
    };

    explicit CameraBarcodeScanner(Options options, QObject* parent = nullptr);
    ~CameraBarcodeScanner() override;

    // Opens the camera; false with the error code and message when it cannot.
    bool start(QString* errorCode, QString* errorMessage);
    bool isActive() const;
    bool hasTorch() const;
    bool torchOn() const { return torchOn_; }
    // Switches the torch; answers the new state (unchanged without a torch).
    bool toggleTorch();

    // Decodes a frame now, as the detection timer does (tests feed frames through this).
    void decodeFrame(const QImage& frame);

signals:
    void barcodesDetected(const QList<korvanta::plugins::DecodedBarcode>& barcodes);
    void previewReady(const QByteArray& jpeg);
    void cameraFailed(const QString& code, const QString& message);

private:
    void detect();
    void sendPreview();

    Options options_;
    BarcodeFrameDecoder decoder_;
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QVideoSink> sink_;
    QVideoFrame latest_;
    bool fresh_ = false;         // a frame arrived since the last detection
    bool previewFresh_ = false;  // ... since the last preview
    bool torchOn_ = false;
    QTimer detectTimer_;
    QTimer previewTimer_;
};

}  // namespace korvanta::plugins
