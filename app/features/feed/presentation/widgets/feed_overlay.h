// The feed's overlays inside the window: a dimmed layer holding one dialog (centred) or one
// bottom sheet, closed by Escape, by a tap outside the panel or by its owner; and the short
// notices at the bottom of the window, optionally with an action and staying until dismissed.
#pragma once

#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/modal_layer.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace korvanta {

class OverlayLayer : public ModalLayer {
    Q_OBJECT
public:
    enum class Kind { Dialog, Sheet };

    // Covers `anchor`'s window and takes the panel over. A sheet takes heightFraction of the
    // window's height at the bottom; a dialog is centred at its own size (at most the window's
    // width less 32).
    static OverlayLayer* show(QWidget* anchor, QWidget* panel, Kind kind, double heightFraction = 0.0);

    Kind kind() const { return kind_; }
    // Closes the overlay (emits closed() once, then deletes itself later).
    void close(bool accepted = false);

signals:
    void closed(bool accepted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dismissedByUser() override { close(false); }
    void place() override;

private:
    OverlayLayer(QWidget* window, QWidget* panel, Kind kind, double heightFraction);

    Kind kind_;
    double heightFraction_;
};

// The rounded panel of a dialog or sheet in the card colour, with an optional title.
class OverlayPanel : public QFrame {
    Q_OBJECT
public:
    explicit OverlayPanel(QWidget* parent = nullptr, bool sheet = false);
};

// A short notice at the bottom of anchor's window. Plain text. With an action it shows a text
// button that runs the action and dismisses the notice; `persistent` keeps it until the driver
// dismisses it (a close button) or uses the action; otherwise it leaves after durationMs.
QFrame* showFeedNotice(QWidget* anchor, const QString& text, const QString& actionLabel = {},
                       std::function<void()> action = {}, bool persistent = false, int durationMs = 4000,
                       const QColor& background = QColor());

// The feed's face of a yes/no question (ConfirmDialog): a title, a text, a flat cancel button
// and a filled confirm button on the feed's dialog panel.
ConfirmFace feedConfirmFace(const QString& title, const QString& text, const QString& cancelLabel,
                            const QString& confirmLabel);

// Buttons in the application's look.
QPushButton* makeFilledButton(const QString& label, QWidget* parent = nullptr);
QPushButton* makeOutlinedButton(const QString& label, QWidget* parent = nullptr);
QPushButton* makeFlatButton(const QString& label, QWidget* parent = nullptr);
// A plain-text label in the given size and colour.
QLabel* makePlainLabel(const QString& text, int pointSize, const QColor& color, bool bold = false,
                       QWidget* parent = nullptr);
// The same look in at most `maxLines` lines at the label's width, the last one ending in "…"
// when text is left over (set its text with setFullText).
ElidedLinesLabel* makeElidedLabel(const QString& text, int maxLines, int pointSize, const QColor& color,
                                  bool bold = false, QWidget* parent = nullptr);

}  // namespace korvanta
