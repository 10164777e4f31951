/*
 * Builds the in-window modal sheet or dialog. open() finds the anchor's top-level window and
 * constructs an Overlay over it, which wraps the content in a rounded panel, places it and takes
 * focus. place() sizes the layer to the window and the panel to the height its layout wants,
 * capped by the window. It runs again one event-loop turn after construction and whenever the
 * content asks for a new layout. finish() emits finished and deletes the layer only when
 * ModalLayer's beginClose() agrees. dialogConfirmFace reuses the dialog panel's painting for a
 * standalone yes/no card.
 */
#include "shared/widgets/kit_overlay.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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
            // Growing the box by the radius below the widget pushes the lower rounded corners out
            // of the painted area, so only the top corners show round.
            box.adjust(0, 0, 0, radius);  // square lower corners
        }
        path.addRoundedRect(box, radius, radius);
        QColor fill = kind_ == Overlay::Kind::sheet ? theme.bottomSheet.background : theme.dialog.background;
        // The fill is forced fully opaque whatever alpha the theme colour carries.
        fill.setAlpha(255);
        painter.fillPath(path, fill);
        if (kind_ == Overlay::Kind::sheet) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.bottomSheet.dragHandle);
            // The handle is 32 by 4, centred and 10 down; in a 400 wide panel it spans x 184 to
            // 216.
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
    // The sheet's 24 top margin leaves room for the drag handle, which ends at y 14.
    column->setContentsMargins(kind == Kind::sheet ? 8 : 20, kind == Kind::sheet ? 24 : 20, kind == Kind::sheet ? 8 : 20,
                               kind == Kind::sheet ? 16 : 12);
    column->addWidget(content);
    content->installEventFilter(this);
    // Placing before show() sizes the first frame; raise() lifts the layer over its siblings.
    place();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    // Once the content is polished its texts know their heights.
    QTimer::singleShot(0, this, &Overlay::place);
}

Overlay* Overlay::open(QWidget* anchor, QWidget* content, Kind kind) {
    // Without an anchor or window the content is deleted, so the caller hands it over in every
    // case.
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        delete content;
        return nullptr;
    }
    return new Overlay(window, content, kind);
}

void Overlay::finish(const QVariant& result) {
    // A false answer means closing is already under way, so repeat calls return without emitting.
    if (!beginClose()) {
        return;
    }
    emit finished(result);
    // deleteLater lets slots connected to finished run before the object goes away.
    deleteLater();
}

void Overlay::dismiss() { finish(QVariant()); }

void Overlay::place() {
    QWidget* window = parentWidget();
    if (!window) {
        return;
    }
    setGeometry(window->rect());
    // Dialog in an 800 wide window: min(752, 400) gives 400. In a 200 wide window min(152, 400)
    // gives 152, which the floor of 200 below raises.
    const int maxWidth = kind_ == Kind::sheet ? std::min(width(), 640) : std::min(width() - 48, 400);
    panel()->setFixedWidth(std::max(200, maxWidth));
    QLayout* layout = panel()->layout();
    // Activating first makes the hints below reflect the content's current state.
    layout->activate();
    int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(panel()->width()) : 0;
    wanted = std::max({wanted, layout->totalSizeHint().height(), layout->totalMinimumSize().height()});
    // Caps: a 600 high window gives a sheet at most 510 and a dialog at most 552.
    const int height = std::min(wanted, kind_ == Kind::sheet ? this->height() * 85 / 100 : this->height() - 48);
    panel()->setFixedHeight(std::max(height, 60));
    if (kind_ == Kind::sheet) {
        // The sheet sits flush with the window's bottom edge; the dialog is centred both ways.
        panel()->move((width() - panel()->width()) / 2, this->height() - panel()->height());
    } else {
        panel()->move((width() - panel()->width()) / 2, (this->height() - panel()->height()) / 2);
    }
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    // Content that grows or shrinks (a row showing its progress) gets its room.
    if (watched == content_ && event->type() == QEvent::LayoutRequest && !isClosing()) {
        // Placing is deferred one turn so the content's layout settles first; nothing is placed
        // while closing.
        QTimer::singleShot(0, this, &Overlay::place);
    }
    ModalLayer::eventFilter(watched, event);
    // Always false, so the content still receives every event; the base filter's answer is
    // ignored.
    return false;
}

ConfirmFace dialogConfirmFace(const QString& title, const QString& message, const QString& cancelLabel,
                              const QString& confirmLabel, const QColor& confirmColor) {
    // The card has no parent; its margins match the dialog overlay's 20, 20, 20, 12.
    auto* card = new OverlayPanel(Overlay::Kind::dialog, nullptr);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(12);
    QLabel* heading = plainText(title, TextStyle{20, 700, Qt::white}, card);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(heading);
    QLabel* body = plainText(message, TextStyle{14, 400, QColor(0xFFCCCCCC)}, card);
    body->setObjectName(QStringLiteral("dialogMessage"));
    column->addWidget(body);
    auto* cancel = new QPushButton(cancelLabel, card);
    cancel->setCursor(Qt::PointingHandCursor);
    setLook(cancel, Look::DialogAction, QColor());
    auto* confirm = new QPushButton(confirmLabel, card);
    confirm->setCursor(Qt::PointingHandCursor);
    setLook(confirm, Look::DialogActionEmphasised, confirmColor);
    ConfirmFace face = ConfirmFace::endingWith(card, column, cancel, confirm);
    face.scrim = ModalLayer::scrim();
    // 400 matches the dialog width cap in place().
    face.maxWidth = 400;
    return face;
}

}  // namespace korvanta::kit
