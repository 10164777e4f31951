// MapBottomSheet: the modal bottom sheet of the map's companions (route chooser, driving
// assistant): a dimmed layer over the whole window with a panel at its bottom, rounded at the
// top. A tap on the dimmed part, Escape or close() closes it; closed() is emitted once and the
// sheet deletes itself afterwards.
#pragma once

#include "platform/async/task.h"
#include "shared/widgets/modal_layer.h"

#include <QColor>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace korvanta {

class MapBottomSheet : public ModalLayer {
    Q_OBJECT
public:
    // Covers host's window. The caller fills contentLayout() and then calls open().
    MapBottomSheet(QWidget* host, QColor background, bool fullHeight = false);

    QVBoxLayout* contentLayout() const { return layout_; }
    bool isClosed() const { return isClosing(); }

    void open();
    // Closes (once) and emits closed().
    void close();

    // Shows the sheet and completes when it has been closed.
    static Task<void> waitClosed(QPointer<MapBottomSheet> sheet);

signals:
    void closed();

protected:
    void dismissedByUser() override { close(); }
    void place() override;
    // Follows the content: a line that appears after opening (the assistant's engine values)
    // makes the panel as tall as it now needs, not squeezed into the first height.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* layout_;
    bool fullHeight_;
};

}  // namespace korvanta
