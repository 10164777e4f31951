/*
 * Lays out the visible items in rows of up to columns_ cells. columnsFor picks the most columns
 * that let every row fit side by side at the items' hinted widths. arrange does both measuring and
 * placing: with apply false it only returns the height, so one pass of the same arithmetic yields
 * both a height for a width and the final geometry. Empty items are skipped everywhere through
 * shown().
 */
#include "shared/widgets/button_grid_layout.h"

#include <QWidget>

#include <algorithm>

namespace korvanta {

ButtonGridLayout::ButtonGridLayout(QWidget* parent, int columns, int spacing)
    : ItemListLayout(parent, std::max(0, spacing), Qt::Horizontal), columns_(std::max(1, columns)) {}

QList<QLayoutItem*> ButtonGridLayout::shown() const {
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items()) {
        // Items that report isEmpty, such as hidden widgets, take neither a cell nor a gap.
        if (!item->isEmpty()) visible.append(item);
    }
    return visible;
}

int ButtonGridLayout::columnsFor(int width) const {
    const QList<QLayoutItem*> items = shown();
    // The most columns whose every row holds its buttons at their own widths.
    for (int columns = std::max(1, std::min(columns_, int(items.size()))); columns > 1; --columns) {
        bool fits = true;
        for (qsizetype first = 0; fits && first < items.size(); first += columns) {
            // Starting at minus one gap makes n items cost their widths plus n-1 gaps.
            int needed = -gap();
            for (qsizetype i = first; i < std::min(items.size(), first + columns); ++i) {
                needed += items[i]->sizeHint().width() + gap();
            }
            fits = needed <= width;
        }
        if (fits) return columns;
    }
    return 1;
}

QSize ButtonGridLayout::minimumSize() const {
    return largestMinimum(shown());
}

QSize ButtonGridLayout::sizeHint() const {
    const QList<QLayoutItem*> items = shown();
    int widest = 0;
    for (const QLayoutItem* item : items) widest = std::max(widest, item->sizeHint().width());
    // The column count is capped by the item count, so two buttons with columns_ 3 do not reserve
    // an empty third cell. Example: three items, widest 120, gap 8 and no margins give a width of
    // 376.
    const int columns = std::max(1, std::min(columns_, int(items.size())));
    const QMargins m = contentsMargins();
    const int width = columns * widest + (columns - 1) * gap() + m.left() + m.right();
    return {width, heightForWidth(width)};
}

int ButtonGridLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const QList<QLayoutItem*> items = shown();
    // With nothing visible the height is 0 and no geometry is set.
    if (items.isEmpty()) return 0;
    const int columns = columnsFor(area.width());
    // Example: an area 300 wide with 2 columns and gap 8 gives cells of 146.
    const int cell = std::max(0, (area.width() - (columns - 1) * gap()) / columns);
    int y = area.y();
    for (qsizetype first = 0; first < items.size(); first += columns) {
        const qsizetype end = std::min(items.size(), first + columns);
        int rowHeight = 0;
        int needed = -gap();
        bool equal = true;
        for (qsizetype i = first; i < end; ++i) {
            const QSize hint = items[i]->sizeHint();
            rowHeight = std::max(rowHeight, hint.height());
            needed += hint.width() + gap();
            equal = equal && hint.width() <= cell;
        }
        if (apply) {
            // Equal cells where every label fits one; else each button its own width and an
            // equal share of what is left.
            const int count = int(end - first);
            // Example, continuing with 146-px cells: hints 100 and 180 make the row unequal.
            // needed is 288, leaving 12 px, so share is 6. The first button is 106 wide, and the
            // last, which ends at the edge, is 186.
            const int share = equal || count == 0 ? 0 : std::max(0, area.width() - needed) / count;
            int x = area.x();
            for (qsizetype i = first; i < end; ++i) {
                const bool lastOfFullRow = i == first + columns - 1;
                int width = equal ? cell : items[i]->sizeHint().width() + share;
                // The last button of a full row ends at the edge (the pixels the division left).
                if (lastOfFullRow) width = area.right() + 1 - x;
                items[i]->setGeometry(QRect(x, y, width, rowHeight));
                x += width + gap();
            }
        }
        // A gap goes only between rows, never after the last one.
        y += rowHeight + (end < items.size() ? gap() : 0);
    }
    // The rows' total height plus the top and bottom margins, returned whether or not apply was
    // set.
    return y - area.y() + m.top() + m.bottom();
}

}  // namespace korvanta
