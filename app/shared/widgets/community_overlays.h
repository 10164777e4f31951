// The overlays of the community pages, drawn inside the window: a bottom sheet (a panel that
// rises from the bottom over a dimmed page; a tap on the dim area or Escape closes it), a
// confirmation dialog answering yes or no, and the short notice. Each overlay deletes itself
// when it closes; callbacks run after it has closed, and only while the host is alive.
#pragma once

#include "shared/widgets/community_icons.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/modal_layer.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvanta {

class OverlaySheet : public ModalLayer {
    Q_OBJECT
public:
    // Opens over `host`'s window. `title` may be empty. `heightFraction` > 0 gives the panel
    // that share of the window's height (a scrolling body); 0 sizes it to its content.
    static OverlaySheet* open(QWidget* host, const QString& title, double heightFraction = 0.0);

    // The column the caller fills.
    QVBoxLayout* body() const { return body_; }
    // A row with an icon, a title and an optional subtitle; choosing it closes the sheet, then
    // runs `action`.
    QPushButton* addAction(CommunityIcon icon, const QColor& iconColor, const QString& title,
                           const QString& subtitle, std::function<void()> action,
                           const QColor& titleColor = Qt::white);
    // Closes the sheet (once), then runs `then` when given.
    void closeThen(std::function<void()> then = {});
    // Lets the driver drag the handle to give the panel between `minFraction` and `maxFraction`
    // of the window's height (a sheet opened with a height fraction).
    void setDragRange(double minFraction, double maxFraction);
    double heightFraction() const { return heightFraction_; }
    QWidget* dragHandle() const { return handle_; }

signals:
    void closed();

protected:
    void dismissedByUser() override { closeThen(); }
    void place() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OverlaySheet(QWidget* window);

    QWidget* handle_;
    QVBoxLayout* body_;
    double heightFraction_ = 0.0;
    double minFraction_ = 0.0;
    double maxFraction_ = 0.0;
    int dragOffset_ = -1;  // the press point's distance below the panel's top while dragging
};

// The community pages' face of a yes/no question (ConfirmDialog): a title, a plain text and
// two text buttons, the confirm one in `confirmColor` (invalid: the primary colour).
ConfirmFace communityConfirmFace(const QString& title, const QString& text, const QString& cancelLabel,
                                 const QString& confirmLabel, const QColor& confirmColor = QColor());

// A short notice at the bottom of `host`'s window (plain text). Answers its label.
QLabel* showCommunityNotice(QWidget* host, const QString& text);

// The overlays open now over the widget's window (tests look them up by object name).
QList<QWidget*> openOverlays(QWidget* anyWidgetInWindow);

}  // namespace korvanta
