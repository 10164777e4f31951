#include "shared/widgets/modal_layer.h"

#include "shared/widgets/in_window_overlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace korvanta {

ModalLayer::ModalLayer(QWidget* parent, QColor scrim) : QWidget(parent), scrim_(scrim) {
    setFocusPolicy(Qt::StrongFocus);
    if (parent) {
        parent->installEventFilter(this);
    }
}

void ModalLayer::registerInWindow() {
    in_window_overlay::registerOverlay(this, [this] { dismissedByUser(); });
}

void ModalLayer::place() {
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
}

bool ModalLayer::markClosing() {
    if (closing_) {
        return false;
    }
    closing_ = true;
    return true;
}

bool ModalLayer::beginClose() {
    if (!markClosing()) {
        return false;
    }
    hide();
    return true;
}

void ModalLayer::placeAtBottom(int height, int maxWidth) {
    if (!panel_) {
        return;
    }
    const int panelWidth = std::min(width(), maxWidth);
    panel_->setGeometry((width() - panelWidth) / 2, this->height() - height, panelWidth, height);
}

void ModalLayer::placeCentred(int maxWidth, int margin) {
    if (!panel_) {
        return;
    }
    const int panelWidth = std::min(width() - 2 * margin, maxWidth);
    panel_->setFixedWidth(panelWidth);
    panel_->adjustSize();
    const int panelHeight = std::min(panel_->sizeHint().height(), height() - 2 * margin);
    panel_->setGeometry((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth, panelHeight);
}

bool ModalLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalLayer::paintEvent(QPaintEvent*) {
    if (!scrim_.isValid()) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), scrim_);
}

void ModalLayer::mousePressEvent(QMouseEvent* event) {
    // A press on the panel's own ground stays with the layer: nothing beneath it reacts.
    if (!panel_ || !panel_->geometry().contains(event->position().toPoint())) {
        dismissedByUser();
    }
}

void ModalLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismissedByUser();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace korvanta
