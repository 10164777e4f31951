// The overlays of the road screens, drawn inside the window: a bottom sheet, a confirmation
// dialog and a short notice. Escape or a tap on the dimmed backdrop closes a sheet or dialog.
#pragma once

#include "platform/async/task.h"
#include "platform/async/task_scope.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace korvanta {

class RoadSheet : public QWidget {
    Q_OBJECT
public:
    // The panel's widest, centred on a wider window.
    static constexpr int kMaxSheetWidth = 640;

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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    QWidget* panel_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    bool dismissed_ = false;
    TaskScope scope_;  // last: destroyed first
};

class RoadConfirmDialog : public QWidget {
    Q_OBJECT
public:
    RoadConfirmDialog(QWidget* anchor, const QString& title, const QString& body, const QString& cancelLabel,
                      const QString& confirmLabel);

    QWidget* cancelButton() const { return cancel_; }
    QWidget* confirmButton() const { return confirm_; }

    // Asks and answers true (confirmed), false (cancelled) or none (closed otherwise).
    static Task<std::optional<bool>> ask(QWidget* anchor, QString title, QString body, QString cancelLabel,
                                         QString confirmLabel);

signals:
    // The answer; none when dismissed without a button.
    void answered(std::optional<bool> answer);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish(std::optional<bool> answer);

    QWidget* box_ = nullptr;
    QWidget* cancel_ = nullptr;
    QWidget* confirm_ = nullptr;
    bool done_ = false;
};

// A short notice at the bottom of `anchor`'s window for a few seconds; answers its label.
QLabel* showRoadNotice(QWidget* anchor, const QString& text, int durationMs = 3500);

}  // namespace korvanta
