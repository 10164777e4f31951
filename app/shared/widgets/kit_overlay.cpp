#include "shared/widgets/kit_overlay.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvanta::kit {

// ---- Overlay -----------------------------------------------------------------------------------

namespace {

// The panel of an overlay: a rounded box in the sheet or dialog colour.
class OverlayPanel : public QWidget {
public:
    OverlayPanel(Overlay::Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData theme = AppTheme::darkTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const int radius = kind_ == Overlay::Kind::sheet ? theme.bottomSheet.topRadius : theme.dialog.radius;
        QRectF box = rect();
        if (kind_ == Overlay::Kind::sheet) {
            box.adjust(0, 0, 0, radius);  // square lower corners
        }
        path.addRoundedRect(box, radius, radius);
        QColor fill = kind_ == Overlay::Kind::sheet ? theme.bottomSheet.background : theme.dialog.background;
        fill.setAlpha(255);
        painter.fillPath(path, fill);
        if (kind_ == Overlay::Kind::sheet) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.bottomSheet.dragHandle);
            painter.drawRoundedRect(QRectF(width() / 2.0 - 16, 10, 32, 4), 2, 2);
        }
    }

private:
    Overlay::Kind kind_;
};

}  // namespace

Overlay::Overlay(QWidget* window, QWidget* content, Kind kind)
    : ModalLayer(window), kind_(kind), content_(content) {
    setObjectName(kind == Kind::sheet ? QStringLiteral("overlaySheet") : QStringLiteral("overlayDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* panel = new OverlayPanel(kind, this);
    setPanel(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(kind == Kind::sheet ? 8 : 20, kind == Kind::sheet ? 24 : 20, kind == Kind::sheet ? 8 : 20,
                               kind == Kind::sheet ? 16 : 12);
    column->addWidget(content);
    content->installEventFilter(this);
    place();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    // Once the content is polished its texts know their heights.
    QTimer::singleShot(0, this, &Overlay::place);
}

Overlay* Overlay::open(QWidget* anchor, QWidget* content, Kind kind) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        delete content;
        return nullptr;
    }
    return new Overlay(window, content, kind);
}

Overlay* Overlay::openDialog(QWidget* anchor, const QString& title, const QString& message, QList<Button> buttons) {
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel* heading = plainText(title, TextStyle{20, 700, Qt::white}, content);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(heading);
    QLabel* body = plainText(message, TextStyle{14, 400, QColor(0xFFCCCCCC)}, content);
    body->setObjectName(QStringLiteral("dialogMessage"));
    column->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    column->addLayout(row);
    // The buttons are made before the dialog opens, so it takes their height; they reach the
    // dialog through this pointer once it exists.
    const auto guard = std::make_shared<QPointer<Overlay>>();
    QList<QAbstractButton*> made;
    for (const Button& entry : buttons) {
        auto* button = new QPushButton(entry.label, content);
        button->setCursor(Qt::PointingHandCursor);
        setLook(button, entry.emphasised ? Look::DialogActionEmphasised : Look::DialogAction, entry.color);
        row->addWidget(button);
        made.append(button);
        const QVariant value = entry.value;
        const bool closes = entry.closes;
        connect(button, &QPushButton::clicked, button, [guard, value, closes] {
            QPointer<Overlay> overlay = *guard;
            if (!overlay) {
                return;
            }
            emit overlay->buttonPressed(value);
            if (overlay && closes) {
                overlay->finish(value);
            }
        });
    }
    Overlay* overlay = open(anchor, content, Kind::dialog);
    if (!overlay) {
        return nullptr;
    }
    *guard = overlay;
    overlay->buttons_ = made;
    return overlay;
}

QList<QAbstractButton*> Overlay::dialogButtons() const { return buttons_; }

void Overlay::finish(const QVariant& result) {
    if (!beginClose()) {
        return;
    }
    emit finished(result);
    deleteLater();
}

void Overlay::dismiss() { finish(QVariant()); }

void Overlay::place() {
    QWidget* window = parentWidget();
    if (!window) {
        return;
    }
    setGeometry(window->rect());
    const int maxWidth = kind_ == Kind::sheet ? std::min(width(), 640) : std::min(width() - 48, 400);
    panel()->setFixedWidth(std::max(200, maxWidth));
    QLayout* layout = panel()->layout();
    layout->activate();
    int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(panel()->width()) : 0;
    wanted = std::max({wanted, layout->totalSizeHint().height(), layout->totalMinimumSize().height()});
    const int height = std::min(wanted, kind_ == Kind::sheet ? this->height() * 85 / 100 : this->height() - 48);
    panel()->setFixedHeight(std::max(height, 60));
    if (kind_ == Kind::sheet) {
        panel()->move((width() - panel()->width()) / 2, this->height() - panel()->height());
    } else {
        panel()->move((width() - panel()->width()) / 2, (this->height() - panel()->height()) / 2);
    }
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    // Content that grows or shrinks (a row showing its progress) gets its room.
    if (watched == content_ && event->type() == QEvent::LayoutRequest && !isClosing()) {
        QTimer::singleShot(0, this, &Overlay::place);
    }
    ModalLayer::eventFilter(watched, event);
    return false;
}

}  // namespace korvanta::kit
