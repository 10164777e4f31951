// MapBottomSheet: the modal bottom sheet of the map's companions (route chooser, driving
// assistant): a dimmed layer over the whole window with a panel at its bottom, rounded at the
// top. A tap on the dimmed part, Escape or close() closes it; closed() is emitted once and the
// sheet deletes itself afterwards.
#pragma once

#include "platform/async/task.h"

#include <QColor>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace korvanta {

class MapBottomSheet : public QWidget {
    Q_OBJECT
public:
    // Covers host's window. The caller fills contentLayout() and then calls open().
    MapBottomSheet(QWidget* host, QColor background, bool fullHeight = false);

    QWidget* panel() const { return panel_; }
    QVBoxLayout* contentLayout() const { return layout_; }
    bool isClosed() const { return closed_; }

    void open();
    // Closes (once) and emits closed().
    void close();

    // Shows the sheet and completes when it has been closed.
    static Task<void> waitClosed(QPointer<MapBottomSheet> sheet);

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    QWidget* panel_;
    QVBoxLayout* layout_;
    bool fullHeight_;
    bool closed_ = false;
};

}  // namespace korvanta
