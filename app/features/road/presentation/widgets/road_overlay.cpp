#include "features/road/presentation/widgets/road_overlay.h"

#include "core/theme/app_theme.h"
#include "features/auth/presentation/widgets/auth_widgets.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "shared/widgets/in_window_overlay.h"
#include "platform/async/signal_awaiter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace korvanta {

namespace {

QWidget* hostWindow(QWidget* anchor) {
    return anchor != nullptr ? anchor->window() : nullptr;
}

}  // namespace

// ---- RoadSheet -----------------------------------------------------------------------------

RoadSheet::RoadSheet(QWidget* anchor, const QString& objectName) : QWidget(hostWindow(anchor)) {
    setObjectName(objectName);
    setProperty("roadSheet", true);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // The window's Escape closes it wherever the focus is.
    in_window_overlay::registerOverlay(this, [this] { dismiss(); });
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("roadSheetPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(QStringLiteral("QWidget#roadSheetPanel { background-color: %1; border-top-left-radius: 20px;"
                                         " border-top-right-radius: 20px; }")
                              .arg(cssColor(AppTheme::darkTheme().bottomSheet.background)));
    auto* outer = new QVBoxLayout(panel_);
    outer->setContentsMargins(0, 8, 0, 12);
    outer->setSpacing(0);
    auto* handle = new QWidget(panel_);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background-color: #66FFFFFF; border-radius: 2px;"));
    outer->addWidget(handle, 0, Qt::AlignHCenter);
    outer->addSpacing(8);
    auto* scroll = new QScrollArea(panel_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("roadSheetBody"));
    body->setStyleSheet(QStringLiteral("QWidget#roadSheetBody { background: transparent; }"));
    content_ = new QVBoxLayout(body);
    content_->setContentsMargins(20, 4, 20, 8);
    content_->setSpacing(10);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    if (parentWidget() != nullptr) {
        parentWidget()->installEventFilter(this);
    }
    hide();
}

RoadSheet::~RoadSheet() {
    if (!dismissed_) {
        dismissed_ = true;
        emit dismissed(QString());
    }
}

QList<RoadSheet*> RoadSheet::openSheets(QWidget* anchor) {
    QList<RoadSheet*> found;
    if (QWidget* window = hostWindow(anchor)) {
        for (RoadSheet* sheet : window->findChildren<RoadSheet*>(Qt::FindDirectChildrenOnly)) {
            if (!sheet->dismissed_) found.append(sheet);
        }
    }
    return found;
}

void RoadSheet::dismiss() {
    finishWith(QString());
}

void RoadSheet::finishWith(const QString& result) {
    if (dismissed_) return;
    dismissed_ = true;
    hide();
    emit dismissed(result);
    deleteLater();
}

void RoadSheet::place() {
    if (parentWidget() == nullptr) return;
    setGeometry(parentWidget()->rect());
    content_->parentWidget()->adjustSize();
    const int wanted = content_->parentWidget()->sizeHint().height() + 40;
    const int height = std::min(wanted, static_cast<int>(this->height() * 0.9));
    // Across a small window; on a wide one a centred sheet as wide as the profile's sheets.
    const int panelWidth = std::min(width(), kMaxSheetWidth);
    panel_->setGeometry((width() - panelWidth) / 2, this->height() - height, panelWidth, height);
}

bool RoadSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void RoadSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void RoadSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RoadSheet::mousePressEvent(QMouseEvent* event) {
    if (!panel_->geometry().contains(event->position().toPoint())) {
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void RoadSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 140));
}

// ---- RoadConfirmDialog ---------------------------------------------------------------------

RoadConfirmDialog::RoadConfirmDialog(QWidget* anchor, const QString& title, const QString& body,
                                     const QString& cancelLabel, const QString& confirmLabel)
    : QWidget(hostWindow(anchor)) {
    setObjectName(QStringLiteral("roadConfirmDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    in_window_overlay::registerOverlay(this, [this] { finish(std::nullopt); });
    const ThemeData t = AppTheme::darkTheme();
    box_ = new QWidget(this);
    box_->setObjectName(QStringLiteral("roadConfirmBox"));
    box_->setAttribute(Qt::WA_StyledBackground);
    box_->setStyleSheet(QStringLiteral("QWidget#roadConfirmBox { background-color: %1; border-radius: 20px; }")
                            .arg(cssColor(t.dialog.background)));
    auto* layout = new QVBoxLayout(box_);
    layout->setContentsMargins(22, 20, 22, 14);
    layout->setSpacing(12);
    layout->addWidget(road_ui::textLabel(title, 18, 700, Qt::white, box_));
    layout->addWidget(road_ui::textLabel(body, 14, 400, road_ui::secondaryText(), box_));
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = road_ui::textButton(cancelLabel, box_);
    cancel->setObjectName(QStringLiteral("roadConfirmCancel"));
    auto* confirm = new QPushButton(confirmLabel, box_);
    confirm->setObjectName(QStringLiteral("roadConfirmAccept"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: #FFFFFFFF; border: none; border-radius: 10px;"
                                          " padding: 8px 16px; font-size: 14px; font-weight: 600; }"
                                          " QPushButton:focus { border: 2px solid #FFFFFFFF; }")
                               .arg(cssColor(QColor::fromRgba(road_ui::kPrimary))));
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    cancel_ = cancel;
    confirm_ = confirm;
    connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(confirm, &QPushButton::clicked, this, [this] { finish(true); });
    if (parentWidget() != nullptr) {
        setGeometry(parentWidget()->rect());
        const int width = std::min(340, parentWidget()->width() - 48);
        box_->setFixedWidth(width);
        box_->adjustSize();
        box_->move((this->width() - box_->width()) / 2, (this->height() - box_->height()) / 2);
    }
}

Task<std::optional<bool>> RoadConfirmDialog::ask(QWidget* anchor, QString title, QString body, QString cancelLabel,
                                                 QString confirmLabel) {
    auto* dialog = new RoadConfirmDialog(anchor, title, body, cancelLabel, confirmLabel);
    dialog->show();
    dialog->raise();
    dialog->cancel_->setFocus();  // Enter never places a call by accident
    const auto answer = co_await platform::async::qSignal(dialog, &RoadConfirmDialog::answered);
    if (!answer) {
        co_return std::nullopt;  // the dialog went away with its window
    }
    co_return *answer;
}

void RoadConfirmDialog::finish(std::optional<bool> answer) {
    if (done_) return;
    done_ = true;
    hide();
    emit answered(answer);
    deleteLater();
}

void RoadConfirmDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RoadConfirmDialog::mousePressEvent(QMouseEvent* event) {
    if (!box_->geometry().contains(event->position().toPoint())) {
        finish(std::nullopt);
        return;
    }
    QWidget::mousePressEvent(event);
}

void RoadConfirmDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 150));
}

// ---- notices -------------------------------------------------------------------------------

QLabel* showRoadNotice(QWidget* anchor, const QString& text, int durationMs) {
    QLabel* notice = auth_ui::showNotice(hostWindow(anchor), text, durationMs);
    if (notice != nullptr) notice->setObjectName(QStringLiteral("roadNotice"));
    return notice;
}

}  // namespace korvanta
