/*
 * Implements the bottom sheet on ModalLayer: a private panel widget paints the rounded outline and
 * a grab handle, and place() sizes that panel to its content within a height cap. close() goes
 * through beginClose(), so closed() fires once before the sheet is deleted later, and waitClosed()
 * lets a coroutine await that signal.
 */
#include "features/map/presentation/widgets/map_bottom_sheet.h"

#include "platform/async/signal_awaiter.h"
#include "shared/widgets/sheet_outline.h"

#include <QEvent>
#include <QPainter>

namespace korvanta {

namespace {

class SheetPanel : public QWidget {
public:
    SheetPanel(QColor background, QWidget* parent) : QWidget(parent), background_(background) {
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        painter.fillPath(bottomSheetOutline(r, 20), background_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 60));
        // The grab handle: a 40 × 4 pill, centred horizontally, 8 px below the top.
        painter.drawRoundedRect(QRectF(r.center().x() - 20, 8, 40, 4), 2, 2);
    }

private:
    QColor background_;
};

}  // namespace

MapBottomSheet::MapBottomSheet(QWidget* host, QColor background, bool fullHeight)
    : ModalLayer(host != nullptr ? host->window() : nullptr), fullHeight_(fullHeight) {
    setObjectName(QStringLiteral("mapBottomSheet"));
    registerInWindow();
    // Deletion comes only from close()'s deleteLater(), not from a close event.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* panel = new SheetPanel(background, this);
    panel->setObjectName(QStringLiteral("mapBottomSheetPanel"));
    setPanel(panel);
    layout_ = new QVBoxLayout(panel);
    layout_->setContentsMargins(20, 24, 20, 20);
    layout_->setSpacing(10);
    panel->installEventFilter(this);
    hide();
}

bool MapBottomSheet::eventFilter(QObject* watched, QEvent* event) {
    // Ignored once closing has begun, so a layout change during the close does not move the panel.
    if (watched == panel() && event->type() == QEvent::LayoutRequest && isVisible() && !isClosed()) {
        place();
    }
    return ModalLayer::eventFilter(watched, event);
}

void MapBottomSheet::open() {
    place();
    show();
    raise();
    setFocus();
}

void MapBottomSheet::close() {
    if (!beginClose()) {
        return;
    }
    emit closed();
    deleteLater();
}

Task<void> MapBottomSheet::waitClosed(QPointer<MapBottomSheet> sheet) {
    // A sheet already deleted or closing will not emit closed() again, so the wait ends at once
    // instead of hanging.
    if (sheet == nullptr || sheet->isClosed()) {
        co_return;
    }
    co_await platform::async::qSignal(sheet.data(), &MapBottomSheet::closed);
}

void MapBottomSheet::place() {
    if (parentWidget() == nullptr) {
        return;
    }
    ModalLayer::place();
    const int panelWidth = std::min(width(), kMaxSheetWidth);
    const int maxHeight = fullHeight_ ? height() - 24 : height() * 3 / 4;
    const int forWidth = layout_->hasHeightForWidth() ? layout_->heightForWidth(panelWidth) : -1;
    // The content's height, measured at the panel's real width when the layout supports that, kept
    // between 120 and the cap: in an 800 px window without fullHeight the cap is 600, so 90
    // becomes 120 and 700 becomes 600.
    const int wanted = std::min(maxHeight, std::max(120, forWidth > 0 ? forWidth : panel()->sizeHint().height()));
    placeAtBottom(wanted);
}

}  // namespace korvanta
