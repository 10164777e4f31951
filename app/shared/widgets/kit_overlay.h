// The kit's sheet and dialog: a modal overlay inside the window with a dimmed ground and a
// panel, either a bottom sheet with a drag handle or a centred dialog, closing with a result.
#pragma once

#include "shared/widgets/modal_layer.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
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
    // A dialog with a title, a message and buttons in a row at the end. A button that closes
    // finishes the overlay with its value; one that does not only emits buttonPressed (its
    // caller closes the dialog when its work is done).
    struct Button {
        QString label;
        QVariant value;
        QColor color;          // invalid: the theme's text button colour
        bool emphasised = false;
        bool closes = true;
    };
    static Overlay* openDialog(QWidget* anchor, const QString& title, const QString& message, QList<Button> buttons);

    Kind kind() const { return kind_; }
    QWidget* content() const { return content_; }
    bool isClosed() const { return isClosing(); }
    // Closes with a result (emits finished once).
    void finish(const QVariant& result);
    // Closes without a result.
    void dismiss();
    // The buttons of a dialog made by openDialog, in order.
    QList<QAbstractButton*> dialogButtons() const;

signals:
    // Emitted once: the result, or an invalid variant when dismissed.
    void finished(const QVariant& result);
    // A dialog button was pressed (also those that keep the dialog open).
    void buttonPressed(const QVariant& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dismissedByUser() override { dismiss(); }
    void place() override;

private:
    Overlay(QWidget* window, QWidget* content, Kind kind);

    Kind kind_;
    QWidget* content_;
    QList<QAbstractButton*> buttons_;
};

}  // namespace korvanta::kit
