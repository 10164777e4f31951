/*
 * A wrapping layout that places items left to right at their size hints and starts a new row when
 * the next item would pass the right edge. arrange() does both jobs: with apply false it only
 * measures the height for a width, and with apply true it also sets each item's geometry. Hidden
 * widgets are skipped, so they take no space.
 */
#include "features/road/presentation/widgets/road_flow_layout.h"

#include <QWidget>

namespace korvanta {

RoadFlowLayout::RoadFlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    // Margins start at zero, so the layout adds no inset of its own unless one is set.
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and deletes them, but not the widgets in them.
RoadFlowLayout::~RoadFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void RoadFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int RoadFlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* RoadFlowLayout::itemAt(int index) const {
    // An out-of-range index gives nullptr, which is how QLayout callers detect the end.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* RoadFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations RoadFlowLayout::expandingDirections() const {
    // Never asks for extra space; items keep their hinted sizes.
    return {};
}

bool RoadFlowLayout::hasHeightForWidth() const {
    return true;
}

int RoadFlowLayout::heightForWidth(int width) const {
    // A dry run on a zero-height rect at y = 0, so the result is just the wrapped height.
    return arrange(QRect(0, 0, width, 0), false);
}

// The largest item minimum plus margins, which is enough for one item per row.
QSize RoadFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize RoadFlowLayout::sizeHint() const {
    return minimumSize();
}

void RoadFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// The items are placed row by row. With width 100, gap 6, no margins and items 60x20 and 50x30:
// the first goes at (0, 0) and x moves to 66; 66 + 50 passes 100, so the second wraps to y = 26,
// and the result is 26 + 30 = 56.
int RoadFlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        // A hidden widget takes no space and adds no gap.
        if (item->widget() != nullptr && item->widget()->isHidden()) continue;
        const QSize hint = item->sizeHint();
        // area.right() + 1 is the first column past the area, because QRect::right() is x + width
        // - 1. The rowHeight > 0 check means an item wider than the area is still placed, alone on
        // its own row, instead of wrapping forever.
        if (x + hint.width() > area.right() + 1 && rowHeight > 0) {
            x = area.x();
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + gap_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    // The bottom of the last row, measured from the rect's top, plus the bottom margin. An empty
    // layout gives just the top and bottom margins.
    return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace korvanta
