// RefillColumn: a list area drawn afresh on every change: its rows stand in a column without
// margins, `spacing` apart; clear() takes them all off at once (see clearLayoutLater) before the
// new rows go in.
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace korvanta {

class RefillColumn : public QWidget {
public:
    explicit RefillColumn(int spacing, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    void clear();

private:
    QVBoxLayout* rows_;
};

}  // namespace korvanta
