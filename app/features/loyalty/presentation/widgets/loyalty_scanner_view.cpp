/*
 * Reads card numbers from the camera or from typed input and passes each one on as a parsed
 * LoyaltyBarcodeScan. LoyaltyScannerView starts the BarcodeScannerController when shown and stops
 * it when hidden. Detections pass through LoyaltyScanGate, which drops repeats, before onScan_ is
 * called. A camera failure replaces the preview with a fallback message and, one event-loop turn
 * later, shows the manual-entry hint. Torch toggles run as coroutines in torchScope_.
 * LoyaltyManualBarcodeField trims typed text and parses it with the manual format.
 */
#include "features/loyalty/presentation/widgets/loyalty_scanner_view.h"

#include "core/channels/barcode_scanner.h"
#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "features/loyalty/presentation/widgets/loyalty_icons.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "platform/log/app_logger.h"
#include "shared/widgets/kit_style.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace korvanta {

namespace {

qint64 monotonicMs() {
    // The static timer starts on the first call, so the values count milliseconds since then. Only
    // the differences between values matter to the gate.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

constexpr int kRadius = 18;

}  // namespace

// ---- LoyaltyScanGate ---------------------------------------------------------------------

std::optional<QString> LoyaltyScanGate::accept(const QString& raw, qint64 nowMs) {
    const QString value = raw.trimmed();
    if (value.isEmpty()) return std::nullopt;
    // The time of a repeat is not stored. For example, with "123" accepted at 0 ms, "123" at 3000
    // ms is dropped and at 4000 ms is accepted again, because 4000 − 0 is not below 4000. A
    // different value is accepted at once.
    if (lastValue_ && *lastValue_ == value && lastAt_ && nowMs - *lastAt_ < kRepeatMs) return std::nullopt;
    lastValue_ = value;
    lastAt_ = nowMs;
    return value;
}

// ---- LoyaltyScannerView ------------------------------------------------------------------

QStringList LoyaltyScannerView::scannerFormats() {
    return {QStringLiteral("code128"), QStringLiteral("code39"), QStringLiteral("ean13"), QStringLiteral("ean8"),
            QStringLiteral("qrCode"),  QStringLiteral("dataMatrix"), QStringLiteral("pdf417")};
}

LoyaltyScannerView::LoyaltyScannerView(OnScan onScan, int height, runtime::BinaryMessenger* messenger, QWidget* parent)
    : QWidget(parent), onScan_(std::move(onScan)), clock_(&monotonicMs),
      controller_(new BarcodeScannerController(messenger, this)) {
    setObjectName(QStringLiteral("LoyaltyScannerView"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const ThemeData t = AppTheme::darkTheme();

    // The fallback covers the whole view but stays hidden until onCameraFailed shows it.
    fallback_ = new QWidget(this);
    fallback_->setObjectName(QStringLiteral("loyaltyScannerFallback"));
    auto* fallbackLayout = new QVBoxLayout(fallback_);
    fallbackLayout->setAlignment(Qt::AlignCenter);
    auto* icon = new QLabel;
    icon->setPixmap(loyaltyIcon(LoyaltyIcon::qrScanner, t.secondaryText).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    auto* message = new QLabel(loyaltyText(QStringLiteral("loyalty.scanner_camera_error")));
    message->setObjectName(QStringLiteral("loyaltyScannerFallbackText"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    kit::setTextStyle(message, TextStyle{14, 0, t.secondaryText});
    fallbackLayout->addWidget(icon);
    fallbackLayout->addWidget(message);
    fallback_->hide();

    hint_ = new QLabel(loyaltyText(QStringLiteral("loyalty.scanner_hint")), this);
    hint_->setObjectName(QStringLiteral("loyaltyScannerHint"));
    hint_->setAlignment(Qt::AlignCenter);
    kit::setLook(hint_, Look::ScannerHint);
    // The hint ignores the mouse, so clicks fall through to the view beneath it.
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);

    manualHint_ = new QLabel(loyaltyText(QStringLiteral("loyalty.scanner_manual_hint")), this);
    manualHint_->setObjectName(QStringLiteral("loyaltyScannerManualHint"));
    kit::setLook(manualHint_, Look::ScannerManualHint);
    manualHint_->hide();

    torch_ = new QToolButton(this);
    torch_->setObjectName(QStringLiteral("loyaltyScannerTorch"));
    torch_->setToolTip(loyaltyText(QStringLiteral("loyalty.scanner_torch")));
    torch_->setIconSize(QSize(22, 22));
    torch_->setAutoRaise(true);
    kit::setLook(torch_, Look::ScannerTorch);
    torch_->setFixedSize(36, 36);
    connect(torch_, &QToolButton::clicked, this, &LoyaltyScannerView::toggleTorch);
    // Sets the initial "off" icon and the loyaltyIcon property before any toggle.
    renderTorch();

    connect(controller_, &BarcodeScannerController::detected, this, &LoyaltyScannerView::handleDetection);
    connect(controller_, &BarcodeScannerController::previewFrame, this, [this](const QImage& frame) {
        preview_ = frame;
        update();
    });
    connect(controller_, &BarcodeScannerController::cameraFailed, this,
            [this](const QString& code, const QString&) { onCameraFailed(code); });
    // Lays out the overlays once all of them exist; resizeEvent repeats this for every later size.
    placeOverlays();
}

LoyaltyScannerView::~LoyaltyScannerView() = default;

bool LoyaltyScannerView::showsFallback() const {
    // isVisibleTo answers for the child alone, so the result holds even while the scanner itself
    // is hidden.
    return fallback_->isVisibleTo(this);
}

bool LoyaltyScannerView::showsManualHint() const {
    return manualHint_->isVisibleTo(this);
}

void LoyaltyScannerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The camera runs only while the scanner is on screen; a camera that failed is not asked again.
    if (!cameraFailed_ && !controller_->isRunning()) {
        BarcodeScannerOptions options;
        options.formats = scannerFormats();
        controller_->start(options);
    }
}

void LoyaltyScannerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The camera is stopped on every hide, whether or not it was running.
    controller_->stop();
}

void LoyaltyScannerView::handleDetection(const QList<ScannedBarcode>& barcodes) {
    if (barcodes.isEmpty()) return;
    // Only the first barcode of a detection is used; any others in the same report are ignored.
    const ScannedBarcode& first = barcodes.first();
    if (!first.rawValue) return;
    const auto value = gate_.accept(*first.rawValue, clock_());
    if (!value) return;
    // The scanner's format is passed along with the gated, trimmed value, so the parser sees which
    // symbology was read.
    if (onScan_) onScan_(parseLoyaltyBarcode(*value, first.format));
}

void LoyaltyScannerView::toggleTorch() {
    // The coroutine is launched in torchScope_; because that member is declared last, it is
    // destroyed first, before the fields a running toggle writes.
    torchScope_.launch(runToggleTorch());
}

Task<void> LoyaltyScannerView::runToggleTorch() {
    try {
        co_await controller_->toggleTorch();
    } catch (...) {
        // No torch (or no camera): the flag still follows the button, as it is never read back.
        AppLogger::warning(QStringLiteral("Torch toggle failed"), std::current_exception());
    }
    torchOn_ = !torchOn_;
    renderTorch();
}

void LoyaltyScannerView::renderTorch() {
    const LoyaltyIcon icon = torchOn_ ? LoyaltyIcon::flashOn : LoyaltyIcon::flashOff;
    // The "on" icon is drawn yellow and the "off" icon white. The property carries the icon's name
    // for reading back.
    torch_->setIcon(loyaltyIcon(icon, torchOn_ ? QColor(0xFF, 0xD5, 0x4F) : QColor(Qt::white)));
    torch_->setProperty("loyaltyIcon", loyaltyIconName(icon));
}

void LoyaltyScannerView::onCameraFailed(const QString& code) {
    cameraFailed_ = true;
    // The stale preview is dropped; paintEvent also skips the preview and aiming frame while
    // cameraFailed_ is set.
    preview_ = QImage();
    fallback_->show();
    update();
    // Stored after this frame, and only when it changed, so repeated reports rebuild nothing.
    const QPointer<LoyaltyScannerView> self(this);
    QTimer::singleShot(0, this, [self, code] {
        // If the view is hidden by then, nothing is stored and no hint is shown, so a later report
        // with the same code can still show it.
        if (!self || !self->isVisible() || self->cameraErrorCode_ == code) return;
        self->cameraErrorCode_ = code;
        self->manualHint_->show();
        self->manualHint_->adjustSize();
        self->placeOverlays();
    });
}

void LoyaltyScannerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void LoyaltyScannerView::placeOverlays() {
    fallback_->setGeometry(rect());
    hint_->adjustSize();
    // Centred horizontally, 10 px above the bottom. For example, a 200 px hint in a 360 px view
    // sits at x 80.
    hint_->move((width() - hint_->width()) / 2, height() - hint_->height() - 10);
    torch_->move(width() - torch_->width() - 10, 10);
    manualHint_->adjustSize();
    manualHint_->move(10, 10);
    // Raised in this order, the manual hint ends up on top and all three sit above the fallback.
    hint_->raise();
    torch_->raise();
    manualHint_->raise();
}

void LoyaltyScannerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeData t = AppTheme::darkTheme();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.setClipPath(clip);
    painter.fillRect(rect(), QColor(0x10, 0x10, 0x10));
    if (!preview_.isNull() && !cameraFailed_) {
        // Fill the box, cropping the frame's overflow.
        const QSize scaled = preview_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                           scaled.height());
        painter.drawImage(target, preview_);
    }
    if (!cameraFailed_) {
        // The aiming frame.
        const QRectF aim = QRectF(rect()).adjusted(width() * 0.12, height() * 0.18, -width() * 0.12, -height() * 0.3);
        painter.setPen(QPen(t.colors.primary, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(aim, 12, 12);
    }
    painter.setClipping(false);
    painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
    painter.setBrush(Qt::NoBrush);
    // With clipping off and the rectangle inset by half a pixel, the 1 px border is drawn whole
    // along the edge instead of half clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// ---- LoyaltyManualBarcodeField -----------------------------------------------------------

LoyaltyManualBarcodeField::LoyaltyManualBarcodeField(OnSubmit onSubmit, QWidget* parent)
    : QWidget(parent), onSubmit_(std::move(onSubmit)) {
    setObjectName(QStringLiteral("LoyaltyManualBarcodeField"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(8);
    outer->addLayout(layout);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* label = new QLabel(loyaltyText(QStringLiteral("loyalty.manual_barcode")));
    kit::setTextStyle(label, TextStyle{12, 0, QColor(palette::secondaryText)});
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("loyaltyManualBarcode"));
    field_->setPlaceholderText(loyaltyText(QStringLiteral("loyalty.manual_barcode_hint")));
    // The field stops taking characters at kLoyaltyNumberMaxLength, and the hint added below
    // explains this once that limit is reached.
    field_->setMaxLength(kLoyaltyNumberMaxLength);
    column->addWidget(label);
    column->addWidget(field_);
    save_ = new QPushButton(loyaltyText(QStringLiteral("common.save")));
    save_->setObjectName(QStringLiteral("loyaltyManualSave"));
    styleLoyaltyButton(save_, true);
    layout->addLayout(column, 1);
    // Bottom alignment lines the button up with the text field rather than with the label above
    // it.
    layout->addWidget(save_, 0, Qt::AlignBottom);
    // Under the field and its button, so the button stays beside the field.
    addLengthLimitHint(outer, field_);
    connect(field_, &QLineEdit::returnPressed, this, &LoyaltyManualBarcodeField::submit);
    connect(save_, &QPushButton::clicked, this, &LoyaltyManualBarcodeField::submit);
}

void LoyaltyManualBarcodeField::submit() {
    const QString text = field_->text().trimmed();
    if (text.isEmpty()) return;
    const LoyaltyBarcodeScan scan = parseLoyaltyBarcode(text, LoyaltyBarcodeScan::kManualFormat);
    // The text is parsed before the field is cleared, and the clear comes before onSubmit_, so the
    // callback finds the field already empty.
    field_->clear();
    if (onSubmit_) onSubmit_(scan);
}

}  // namespace korvanta
