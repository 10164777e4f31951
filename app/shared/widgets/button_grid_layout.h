// ButtonGridLayout: a card's action buttons in rows, `columns` to a row, filling the width: in
// equal cells where every label of the row fits one, else each button as wide as its label
// needs plus an equal share of the rest. Where a row's labels do not fit side by side at all,
// the grid takes fewer columns (one at the narrowest), so a label is never cut and no button
// runs over another. Hidden buttons take no place.
#pragma once

#include "shared/widgets/item_list_layout.h"

#include <QList>

namespace korvanta {

class ButtonGridLayout : public ItemListLayout {
public:
    // A null parent makes a layout for addLayout() into another.
    ButtonGridLayout(QWidget* parent, int columns, int spacing);

    // The columns used when the buttons have this width (margins excluded).
    int columnsFor(int width) const;

    QSize minimumSize() const override;
    QSize sizeHint() const override;

protected:
    int arrange(const QRect& rect, bool apply) const override;

private:
    QList<QLayoutItem*> shown() const;

    int columns_;
};

}  // namespace korvanta
