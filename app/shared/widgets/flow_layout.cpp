/*
 * Lays the visible items out left to right in rows, each at exactly its size hint, and starts a
 * new row when the next item would pass the area's right edge. The height it returns runs from the
 * top of `rect` to the bottom of the last row, plus the bottom margin.
 */
#include "shared/widgets/flow_layout.h"

#include <QWidget>

namespace korvanta {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : ItemListLayout(parent, spacing, {}) {}

QSize FlowLayout::minimumSize() const {
    return largestMinimum(items());
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items()) {
        if (item->widget() != nullptr && item->widget()->isHidden()) continue;
        const QSize hint = item->sizeHint();
        // Wraps only when the row already holds an item (rowHeight above 0), so an item wider than
        // the area sits alone on its row and no empty row is left above it.
        if (x + hint.width() > area.right() + 1 && rowHeight > 0) {
            x = area.x();
            y += rowHeight + gap();
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + gap();
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace korvanta
