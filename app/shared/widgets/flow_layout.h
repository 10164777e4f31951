// A layout that places its items left to right and wraps them onto new rows (the chip rows).
#pragma once

#include "shared/widgets/item_list_layout.h"

namespace korvanta {

class FlowLayout : public ItemListLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);

    QSize minimumSize() const override;
    QSize sizeHint() const override;

protected:
    int arrange(const QRect& rect, bool apply) const override;
};

}  // namespace korvanta
