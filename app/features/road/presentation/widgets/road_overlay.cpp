/*
 * Builds the road screens' overlays on top of ModalLayer: a bottom sheet whose panel holds a small
 * handle and a scrolling body that callers fill through content(), the face of a yes/no question
 * for ConfirmDialog, and a timed notice. A sheet is parented to the anchor's window, which is
 * where openSheets looks for it. Closing goes through finishWith, which emits dismissed with the
 * result and schedules deletion. The destructor emits an empty result only when markClosing()
 * returns true.
 */
#include "features/road/presentation/widgets/road_overlay.h"

#include "core/theme/app_theme.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace korvanta {

namespace {

// A null anchor gives a null window: the sheet then has no parent and place() does nothing,
// openSheets answers an empty list, and showRoadNotice passes null on to kit::showNotice.
QWidget* hostWindow(QWidget* anchor) {
    return anchor != nullptr ? anchor->window() : nullptr;
}

}  // namespace

// ---- RoadSheet -----------------------------------------------------------------------------

RoadSheet::RoadSheet(QWidget* anchor, const QString& objectName) : ModalLayer(hostWindow(anchor)) {
    setObjectName(objectName);
    setProperty("roadSheet", true);
    setAttribute(Qt::WA_DeleteOnClose);
    // The window's Escape closes it wherever the focus is.
    registerInWindow();
    // The panel is handed to ModalLayer through setPanel; inside it the 36×4 handle sits above the
    // scroll area that holds the body.
    auto* panel = new QWidget(this);
    setPanel(panel);
    panel->setObjectName(QStringLiteral("roadSheetPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    kit::setLook(panel, Look::RoadSheetPanel);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 8, 0, 12);
    outer->setSpacing(0);
    auto* handle = new QWidget(panel);
    handle->setFixedSize(36, 4);
    kit::setLook(handle, Look::RoadSheetHandle);
    outer->addWidget(handle, 0, Qt::AlignHCenter);
    outer->addSpacing(8);
    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::setLook(scroll, Look::ClearScrollArea);
    // Made without a parent; scroll->setWidget below reparents it into the scroll area.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("roadSheetBody"));
    kit::setLook(body, Look::SheetBody);
    content_ = new QVBoxLayout(body);
    content_->setContentsMargins(20, 4, 20, 8);
    content_->setSpacing(10);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // Stays hidden until the caller has filled content() and calls show(); showEvent then sizes
    // it.
    hide();
}

RoadSheet::~RoadSheet() {
    if (markClosing()) {
        emit dismissed(QString());
    }
}

QList<RoadSheet*> RoadSheet::openSheets(QWidget* anchor) {
    QList<RoadSheet*> found;
    if (QWidget* window = hostWindow(anchor)) {
        // Only direct children of the window are searched, and a sheet whose close has begun is
        // skipped even though it still exists until deleteLater runs.
        for (RoadSheet* sheet : window->findChildren<RoadSheet*>(Qt::FindDirectChildrenOnly)) {
            if (!sheet->isClosing()) found.append(sheet);
        }
    }
    return found;
}

void RoadSheet::dismiss() {
    finishWith(QString());
}

void RoadSheet::finishWith(const QString& result) {
    // When beginClose refuses, the call returns without emitting or deleting again.
    if (!beginClose()) return;
    emit dismissed(result);
    // deleteLater rather than delete, so the slot that called this and whatever handles dismissed
    // finish before the sheet is freed.
    deleteLater();
}

void RoadSheet::place() {
    if (parentWidget() == nullptr) return;
    ModalLayer::place();
    content_->parentWidget()->adjustSize();
    // Wanted height is the body's size hint plus 40. With a hint of 300 and a layer 500 high the
    // cap is 450, so the sheet is 340; with a hint of 600 it is held at 450 and the body scrolls.
    const int wanted = content_->parentWidget()->sizeHint().height() + 40;
    // Across a small window; on a wide one a centred sheet as wide as the profile's sheets.
    placeAtBottom(std::min(wanted, static_cast<int>(this->height() * 0.9)));
}

void RoadSheet::showEvent(QShowEvent* event) {
    ModalLayer::showEvent(event);
    // Placing on show fits the sheet to the window's size at that moment; raise puts it above
    // sibling overlays.
    place();
    raise();
    setFocus(Qt::PopupFocusReason);
}

// ---- the face of a question ----------------------------------------------------------------

ConfirmFace roadConfirmFace(const QString& title, const QString& body, const QString& cancelLabel,
                            const QString& confirmLabel) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("roadConfirmBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    kit::setLook(box, Look::RoadDialogBox);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(22, 20, 22, 14);
    layout->setSpacing(12);
    layout->addWidget(road_ui::textLabel(title, 18, 700, Qt::white, box));
    layout->addWidget(road_ui::textLabel(body, 14, 400, road_ui::secondaryText(), box));
    auto* cancel = road_ui::textButton(cancelLabel, box);
    cancel->setObjectName(QStringLiteral("roadConfirmCancel"));
    auto* confirm = new QPushButton(confirmLabel, box);
    confirm->setObjectName(QStringLiteral("roadConfirmAccept"));
    kit::setLook(confirm, Look::RoadDialogAccept);
    return ConfirmFace::endingWith(box, layout, cancel, confirm);
}

// ---- notices -------------------------------------------------------------------------------

QLabel* showRoadNotice(QWidget* anchor, const QString& text, int durationMs) {
    // The object name is set only when kit::showNotice returned a label; a null is passed back
    // unchanged.
    QLabel* notice = kit::showNotice(hostWindow(anchor), text, durationMs);
    if (notice != nullptr) notice->setObjectName(QStringLiteral("roadNotice"));
    return notice;
}

}  // namespace korvanta
