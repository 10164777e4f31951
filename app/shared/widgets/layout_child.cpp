/*
 * Small layout helpers: swapping the single child of a wrapper, and making layouts with no margins
 * or spacing.
 */
#include "shared/widgets/layout_child.h"

#include <QLayout>

namespace korvanta {

void replaceLayoutChild(QWidget& owner, QPointer<QWidget>& slot, QWidget* child) {
    // Without this check, the same child would be deleted and then added to the layout as a
    // dangling pointer.
    if (slot == child) return;
    if (slot) {
        // The owner must already have a layout. The old child leaves it before deletion, so the
        // layout keeps no pointer to it.
        owner.layout()->removeWidget(slot);
        delete slot.data();
    }
    slot = child;
    if (slot) owner.layout()->addWidget(slot);
}

QVBoxLayout* bareColumn(QWidget* owner) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QHBoxLayout* bareRow(QWidget* owner) {
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

}  // namespace korvanta
