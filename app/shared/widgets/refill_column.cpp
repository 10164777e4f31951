/*
 * Wraps a margin-free column from bareColumn. Rows are appended in order, and clear hands the
 * whole layout to clearLayoutLater.
 */
#include "shared/widgets/refill_column.h"

#include "shared/widgets/layout_clearing.h"
#include "shared/widgets/layout_child.h"

#include <QVBoxLayout>

namespace korvanta {

RefillColumn::RefillColumn(int spacing, QWidget* parent) : QWidget(parent), rows_(bareColumn(this)) {
    rows_->setSpacing(spacing);
}

void RefillColumn::addRow(QWidget* row) {
    rows_->addWidget(row);
}

void RefillColumn::clear() {
    clearLayoutLater(rows_);
}

}  // namespace korvanta
