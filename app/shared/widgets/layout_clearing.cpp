/*
 * Empties a layout item by item, hiding widgets at once and leaving their deletion to the event
 * loop.
 */
#include "shared/widgets/layout_clearing.h"

#include <QLayout>
#include <QWidget>

namespace korvanta {

void clearLayoutLater(QLayout* layout) {
    // takeAt(0) returns null once the layout is empty, which ends the loop. Each taken item
    // belongs to the caller, hence the delete.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace korvanta
