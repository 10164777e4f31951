#include "features/map/presentation/widgets/map_bottom_sheet.h"

#include "platform/async/signal_awaiter.h"
#include "shared/widgets/in_window_overlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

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
        const qreal radius = 20;
        QPainterPath path;
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + radius);
        path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
        path.lineTo(r.right() - radius, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
        path.lineTo(r.right(), r.bottom() + 1);
        path.closeSubpath();
        painter.fillPath(path, background_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 60));
        painter.drawRoundedRect(QRectF(r.center().x() - 20, 8, 40, 4), 2, 2);
    }

private:
    QColor background_;
};

}  // namespace

MapBottomSheet::MapBottomSheet(QWidget* host, QColor background, bool fullHeight)
    : QWidget(host != nullptr ? host->window() : nullptr), fullHeight_(fullHeight) {
    setObjectName(QStringLiteral("mapBottomSheet"));
    in_window_overlay::registerOverlay(this, [this] { close(); });
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new SheetPanel(background, this);
    panel_->setObjectName(QStringLiteral("mapBottomSheetPanel"));
    layout_ = new QVBoxLayout(panel_);
    layout_->setContentsMargins(20, 24, 20, 20);
    layout_->setSpacing(10);
    if (parentWidget() != nullptr) {
        parentWidget()->installEventFilter(this);
    }
    hide();
}

void MapBottomSheet::open() {
    place();
    show();
    raise();
    setFocus();
}

void MapBottomSheet::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    hide();
    emit closed();
    deleteLater();
}

Task<void> MapBottomSheet::waitClosed(QPointer<MapBottomSheet> sheet) {
    if (sheet == nullptr || sheet->isClosed()) {
        co_return;
    }
    co_await platform::async::qSignal(sheet.data(), &MapBottomSheet::closed);
}

bool MapBottomSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void MapBottomSheet::place() {
    if (parentWidget() == nullptr) {
        return;
    }
    setGeometry(parentWidget()->rect());
    const int panelWidth = std::min(width(), 640);
    const int maxHeight = fullHeight_ ? height() - 24 : height() * 3 / 4;
    const int forWidth = panel_->layout()->hasHeightForWidth() ? panel_->layout()->heightForWidth(panelWidth) : -1;
    const int wanted = std::min(maxHeight, std::max(120, forWidth > 0 ? forWidth : panel_->sizeHint().height()));
    panel_->setGeometry((width() - panelWidth) / 2, height() - wanted, panelWidth, wanted);
}

void MapBottomSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 140));
}

void MapBottomSheet::mousePressEvent(QMouseEvent* event) {
    if (!panel_->geometry().contains(event->position().toPoint())) {
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MapBottomSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace korvanta
