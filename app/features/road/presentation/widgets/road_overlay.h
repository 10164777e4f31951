// The overlays of the road screens, drawn inside the window: a bottom sheet, the face of a
// confirmation and a short notice. Escape or a tap on the dimmed backdrop closes a sheet or dialog.
#pragma once

#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/modal_layer.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace korvanta {

class RoadSheet : public ModalLayer {
    Q_OBJECT
public:
    // Covers `anchor`'s window; the caller fills content() and calls show().
    explicit RoadSheet(QWidget* anchor, const QString& objectName);
    ~RoadSheet() override;

    QVBoxLayout* content() const { return content_; }
    // Work started from the sheet (opening a link); cancelled when the sheet goes.
    TaskScope& scope() { return scope_; }
    // Sheets open now inside `anchor`'s window (for tests and the gallery).
    static QList<RoadSheet*> openSheets(QWidget* anchor);

public slots:
    void dismiss();
    // Closes the sheet handing `result` to whoever awaits dismissed().
    void finishWith(const QString& result);

signals:
    // Once, when the sheet closes: the result given to finishWith, else empty.
    void dismissed(QString result);

protected:
    void dismissedByUser() override { dismiss(); }
    void place() override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* content_ = nullptr;
    TaskScope scope_;  // last: destroyed first
};

// The road pages' face of a yes/no question (ConfirmDialog): a title, a text, a text button
// to cancel and a filled one to confirm. It starts on cancel: a question here places a call, and
// Enter must never do that by accident.
ConfirmFace roadConfirmFace(const QString& title, const QString& body, const QString& cancelLabel,
                            const QString& confirmLabel);

// A short notice at the bottom of `anchor`'s window for a few seconds; answers its label.
QLabel* showRoadNotice(QWidget* anchor, const QString& text, int durationMs = 3500);

}  // namespace korvanta
