/*
 * Keeps the items in a plain list and lets the subclass's arrange pass do both jobs.
 * heightForWidth measures by arranging into a zero-height rect of the given width without moving
 * anything, while setGeometry records the rect and then arranges with apply set.
 */
#include "shared/widgets/item_list_layout.h"

namespace korvanta {

ItemListLayout::ItemListLayout(QWidget* parent, int gap, Qt::Orientations expanding)
    : QLayout(parent), gap_(gap), expanding_(expanding) {
    // Margins start at zero instead of the style's default layout margins.
    setContentsMargins(0, 0, 0, 0);
}

ItemListLayout::~ItemListLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ItemListLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

int ItemListLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* ItemListLayout::itemAt(int index) const {
    // Out-of-range indexes give nullptr, which is how QLayout's item loops know to stop.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ItemListLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations ItemListLayout::expandingDirections() const {
    return expanding_;
}

bool ItemListLayout::hasHeightForWidth() const {
    return true;
}

int ItemListLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize ItemListLayout::largestMinimum(const QList<QLayoutItem*>& of) const {
    QSize size;
    for (const QLayoutItem* item : of) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void ItemListLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

}  // namespace korvanta
