// The kit's sheet and dialog: a modal overlay inside the window with a dimmed ground and a
// panel, either a bottom sheet with a drag handle or a centred dialog, closing with a result.
#pragma once

#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/modal_layer.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace korvanta::kit {

// A modal overlay inside the window: a dimmed ground and a panel, either a bottom sheet with a
// drag handle or a centred dialog. Escape or a tap on the dim ground closes it without a
// result; finish(result) closes it with one. It deletes itself once closed.
class Overlay : public ModalLayer {
    Q_OBJECT
public:
    enum class Kind { sheet, dialog };

    // Opens over the window of `anchor`; the content is taken over.
    static Overlay* open(QWidget* anchor, QWidget* content, Kind kind);
    Kind kind() const { return kind_; }
    QWidget* content() const { return content_; }
    bool isClosed() const { return isClosing(); }
    // Closes with a result (emits finished once).
    void finish(const QVariant& result);
    // Closes without a result.
    void dismiss();

signals:
    // Emitted once: the result, or an invalid variant when dismissed.
    void finished(const QVariant& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dismissedByUser() override { dismiss(); }
    void place() override;

private:
    Overlay(QWidget* window, QWidget* content, Kind kind);

    Kind kind_;
    QWidget* content_;
};

// The kit's face of a yes/no question (ConfirmDialog): the dialog panel with a title, a message
// and two flat answers at its end, the confirm one filled in `confirmColor` (invalid: the
// theme's text button colour).
ConfirmFace dialogConfirmFace(const QString& title, const QString& message, const QString& cancelLabel,
                              const QString& confirmLabel, const QColor& confirmColor = QColor());

}  // namespace korvanta::kit
