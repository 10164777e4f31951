// ButtonGridLayout: a card's action buttons in rows, `columns` to a row, filling the width: in
// equal cells where every label of the row fits one, else each button as wide as its label
// needs plus an equal share of the rest. Where a row's labels do not fit side by side at all,
// the grid takes fewer columns (one at the narrowest), so a label is never cut and no button
// runs over another. Hidden buttons take no place.
#pragma once

#include <QLayout>
#include <QList>

namespace korvanta {

class ButtonGridLayout : public QLayout {
public:
    // A null parent makes a layout for addLayout() into another.
    ButtonGridLayout(QWidget* parent, int columns, int spacing);
    ~ButtonGridLayout() override;
    ButtonGridLayout(const ButtonGridLayout&) = delete;
    ButtonGridLayout& operator=(const ButtonGridLayout&) = delete;

    // The columns used when the buttons have this width (margins excluded).
    int columnsFor(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> shown() const;
    // Lays the shown buttons out in `rect` (when `apply`) and answers the height they take.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int columns_;
    int gap_;
};

}  // namespace korvanta
