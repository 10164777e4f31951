/*
 * Builds the real share sheet: a dimmed layer over the whole window, with a panel pinned to its
 * bottom that previews the text and offers copy, e-mail and cancel. OverlayShareSheet::show only
 * creates the layer, and the window owns it as a Qt child. The first way out (a button, Escape, a
 * click outside the panel, or destruction together with the window) answers the callback, empty
 * for a dismissal, and any later ones do nothing. After a choice the layer deletes itself, and an
 * event filter on the window keeps layer and panel sized as the window resizes.
 */
#include "plugins/share/share_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace korvanta::plugins {

namespace {

// Covers the window; answers once and deletes itself.
class ShareLayer : public QWidget {
public:
    ShareLayer(QWidget* window, const ShareRequest& request, ShareChoiceCallback done)
        : QWidget(window), done_(std::move(done)) {
        setObjectName(QStringLiteral("shareSheetLayer"));
        setFocusPolicy(Qt::StrongFocus);
        // The layer is sized to the whole window here, and place() repeats this on every resize of
        // the window.
        setGeometry(window->rect());
        panel_ = new QWidget(this);
        panel_->setObjectName(QStringLiteral("shareSheet"));
        panel_->setAttribute(Qt::WA_StyledBackground);
        panel_->setStyleSheet(QStringLiteral(
            "QWidget#shareSheet { background-color: #1E1E1E; border-top-left-radius: 20px; border-top-right-radius: 20px; }"
            " QLabel { color: #FFFFFF; background: transparent; }"
            " QPushButton { background-color: #242424; color: #FFFFFF; border: 1px solid #2C2C2C; border-radius: 12px;"
            " padding: 12px; font-size: 14px; text-align: left; }"
            " QPushButton:focus { border: 2px solid #FF6200; }"));
        auto* column = new QVBoxLayout(panel_);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        // Plain-text format keeps markup in the subject or the text from being rendered; the
        // preview shows only the first 400 characters.
        auto* title = new QLabel(request.subject.isEmpty() ? QStringLiteral("Поделиться") : request.subject, panel_);
        title->setTextFormat(Qt::PlainText);
        title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
        column->addWidget(title);
        auto* preview = new QLabel(panel_);
        preview->setObjectName(QStringLiteral("sharePreview"));
        preview->setTextFormat(Qt::PlainText);
        preview->setWordWrap(true);
        preview->setText(request.text.left(400));
        preview->setStyleSheet(QStringLiteral("color: #B0B0B0; font-size: 13px;"));
        column->addWidget(preview);
        // Each button maps to one choice; the cancel button's choice is an empty text, which reads
        // as a dismissal.
        const auto option = [this, column](const QString& label, const QString& name, const QString& choice) {
            auto* button = new QPushButton(label, panel_);
            button->setObjectName(name);
            button->setCursor(Qt::PointingHandCursor);
            connect(button, &QPushButton::clicked, this, [this, choice] { finish(choice); });
            column->addWidget(button);
            return button;
        };
        QPushButton* copy = option(QStringLiteral("Скопировать в буфер обмена"), QStringLiteral("shareCopy"), QStringLiteral("copy"));
        option(QStringLiteral("Отправить по e-mail"), QStringLiteral("shareEmail"), QStringLiteral("email"));
        option(QStringLiteral("Отмена"), QStringLiteral("shareCancel"), QString());
        place();
        // Watching the window is what lets place() run on resizes; Qt drops the filter when the
        // layer is destroyed.
        window->installEventFilter(this);
        QWidget::show();
        raise();
        // Focus goes to the copy button so that Escape and keyboard use work at once.
        copy->setFocus();
    }
    ~ShareLayer() override {
        // A layer destroyed with its window still answers: as dismissed.
        if (done_) {
            auto done = std::move(done_);
            done(QString());
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The base result is returned, so the resize still reaches the window.
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Press positions are in the layer's coordinates, as is the panel's geometry; presses
        // inside the panel but off a button do nothing.
        if (!panel_->geometry().contains(event->position().toPoint())) finish(QString());
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            finish(QString());
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Black at alpha 140 of 255 dims the window beneath without hiding it.
        painter.fillRect(rect(), QColor(0, 0, 0, 140));
    }

private:
    void place() {
        setGeometry(parentWidget()->rect());
        const int h = panel_->sizeHint().height();
        // The panel spans the full width at its preferred height; an 800×600 window with a
        // 220-pixel hint puts it at y 380.
        panel_->setGeometry(0, height() - h, width(), h);
    }
    void finish(const QString& choice) {
        if (!done_) return;
        auto done = std::move(done_);
        // A moved-from std::function is only guaranteed to be valid, so done_ is cleared
        // explicitly so that the guard above and the destructor see it empty.
        done_ = nullptr;
        hide();
        // deleteLater defers deletion to the event loop, so the layer is still alive while done
        // runs below.
        deleteLater();
        done(choice);
    }

    ShareChoiceCallback done_;
    QWidget* panel_;
};

}  // namespace

// Ownership passes to the window as the Qt parent; no pointer to the layer is kept here.
void OverlayShareSheet::show(QWidget* window, const ShareRequest& request, ShareChoiceCallback done) {
    new ShareLayer(window, request, std::move(done));
}

}  // namespace korvanta::plugins
