// ItemListLayout: the item list every hand-made layout keeps (add, count, look up, take, delete
// on destruction), its gap between items and the directions it grows in, and the
// height-for-width plumbing around one `arrange` pass that either measures (`apply` false) or
// places the items.
#pragma once

#include <QLayout>
#include <QList>

namespace korvanta {

class ItemListLayout : public QLayout {
public:
    ~ItemListLayout() override;
    ItemListLayout(const ItemListLayout&) = delete;
    ItemListLayout& operator=(const ItemListLayout&) = delete;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

protected:
    ItemListLayout(QWidget* parent, int gap, Qt::Orientations expanding);

    // Lays the items out in `rect` (when `apply`) and answers the height they take.
    virtual int arrange(const QRect& rect, bool apply) const = 0;

    const QList<QLayoutItem*>& items() const { return items_; }
    int gap() const { return gap_; }
    // The least size that holds the largest minimum of `of` (some or all of the items), margins
    // included.
    QSize largestMinimum(const QList<QLayoutItem*>& of) const;

private:
    QList<QLayoutItem*> items_;
    int gap_;
    Qt::Orientations expanding_;
};

}  // namespace korvanta
