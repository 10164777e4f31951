#include "shared/widgets/modal_layer.h"

#include "shared/widgets/in_window_overlay.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>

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

QWidget* ModalLayer::nextControlIn(const QWidget* area, QWidget* from, bool forward) {
    // The tab order is one ring through the whole window; the walk stops where it began.
    for (QWidget* w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w != area && area->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
            w->isVisible() && !w->focusProxy()) {
            return w;
        }
    }
    return nullptr;
}

bool ModalLayer::focusFirstControlIn(QWidget* area) {
    QWidget* first = area ? nextControlIn(area, area, true) : nullptr;
    if (!first) {
        return false;
    }
    first->setFocus(Qt::PopupFocusReason);
    return true;
}

bool ModalLayer::holdsFocus() const {
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == this || isAncestorOf(focused));
}

void ModalLayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || holdsFocus()) {
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() == window()) {
        focusBefore_ = focused;
    }
    // Until the owner hands one of its controls the focus, the layer holds it, so no key
    // reaches a control behind it.
    setFocus(Qt::PopupFocusReason);
}

bool ModalLayer::focusNextPrevChild(bool next) {
    if (!isVisible()) {
        // Qt asks this of a layer that hides while it holds the focus: back to where it was.
        if (focusBefore_ && focusBefore_->window() == window() && focusBefore_->isVisible() &&
            focusBefore_->isEnabled()) {
            focusBefore_->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return QWidget::focusNextPrevChild(next);
    }
    QWidget* from = QApplication::focusWidget();
    if (!from || (from != this && !isAncestorOf(from))) {
        from = this;
    }
    if (QWidget* to = nextControlIn(this, from, next)) {
        to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    // Taken either way: with no other control inside, the focus stays where it is.
    return true;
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
