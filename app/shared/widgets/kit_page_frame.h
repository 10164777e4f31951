// The kit's page frame (the map's companion pages: station analytics, offline maps): a dark
// page with an app bar (back arrow, title, optional action on the right) over a vertical scroll
// column. The back arrow and Escape pop the page, or go to the map when nothing lies beneath.
#pragma once

#include <QString>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace korvanta::kit {

struct PageFrame {
    QToolButton* back;
    QLabel* title;
    QWidget* appBarActions;  // a row at the right end of the app bar, for the page's action
    QScrollArea* scroll;
    QVBoxLayout* column;     // the scrolling column's layout, padded 16 at the sides
};

PageFrame buildPageFrame(QWidget* page, const QString& title);
// Leaves the page: pop, or go to the map.
void leavePageToMap(QWidget* page);

}  // namespace korvanta::kit
