// The two ways a card's number comes in: LoyaltyScannerView reads barcodes through the camera
// (with a fallback message and a pointer to manual entry when the camera cannot be used), and
// LoyaltyManualBarcodeField takes a number typed by hand. Both hand over a LoyaltyBarcodeScan.
#pragma once

// Qt headers before the coroutine library: moc 6.4 cannot parse <coroutine> first.
#include <QImage>
#include <QWidget>

#include "features/loyalty/domain/loyalty_barcode_parser.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace korvanta {

namespace runtime {
class BinaryMessenger;
}
class BarcodeScannerController;
struct ScannedBarcode;

// Decides which detections are new: the same value again within kRepeatMs of its acceptance
// is a repeat; repeats do not move the time, so a card held still is accepted every 4 s.
class LoyaltyScanGate {
public:
    static constexpr qint64 kRepeatMs = 4000;
    // The trimmed value when it is to be accepted at `nowMs`, else none.
    std::optional<QString> accept(const QString& raw, qint64 nowMs);

private:
    std::optional<QString> lastValue_;
    std::optional<qint64> lastAt_;
};

class LoyaltyScannerView : public QWidget {
    Q_OBJECT
public:
    using OnScan = std::function<void(const LoyaltyBarcodeScan&)>;
    using Clock = std::function<qint64()>;  // monotonic milliseconds

    // The formats asked of the scanner, in order, by the scanner's names.
    static QStringList scannerFormats();

    // A null messenger means the runtime's.
    LoyaltyScannerView(OnScan onScan, int height, runtime::BinaryMessenger* messenger = nullptr,
                       QWidget* parent = nullptr);
    ~LoyaltyScannerView() override;

    void setClock(Clock clock) { clock_ = std::move(clock); }

    bool torchOn() const { return torchOn_; }
    const std::optional<QString>& cameraErrorCode() const { return cameraErrorCode_; }
    bool showsFallback() const;
    bool showsManualHint() const;
    QToolButton* torchButton() const { return torch_; }

    // Handles one detection as the scanner reports it.
    void handleDetection(const QList<ScannedBarcode>& barcodes);
    // The torch button: toggles, then flips the flag (not read back from the camera).
    void toggleTorch();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onCameraFailed(const QString& code);
    void placeOverlays();
    void renderTorch();
    Task<void> runToggleTorch();

    OnScan onScan_;
    Clock clock_;
    LoyaltyScanGate gate_;
    BarcodeScannerController* controller_;
    QImage preview_;
    bool torchOn_ = false;
    bool cameraFailed_ = false;
    std::optional<QString> cameraErrorCode_;
    QWidget* fallback_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* manualHint_ = nullptr;
    QToolButton* torch_ = nullptr;
    TaskScope torchScope_;  // last: a torch call still running dies first
};

class LoyaltyManualBarcodeField : public QWidget {
    Q_OBJECT
public:
    using OnSubmit = std::function<void(const LoyaltyBarcodeScan&)>;

    explicit LoyaltyManualBarcodeField(OnSubmit onSubmit, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QPushButton* saveButton() const { return save_; }
    // Trims the text; hands over its scan (format "manual") and clears the field, unless empty.
    void submit();

private:
    OnSubmit onSubmit_;
    QLineEdit* field_;
    QPushButton* save_;
};

}  // namespace korvanta
