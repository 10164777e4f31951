// ReadableWidth: keeps the text of every scrolling page to a readable column on a wide window.
// Installed once by the root view, it watches the whole application for resizes of scroll areas
// that scroll vertically: when such an area's viewport is wider than kReadableWidth, the
// content's layout gets equal extra margins on both sides so that its column stays
// kReadableWidth wide and centred; the background still fills the whole width. Rows that scroll
// sideways (chip strips) and areas inside a widget marked with setFullWidth() (the map) are left
// alone; below the limit the content's own margins are untouched.
//
// A row that does not scroll (a filter bar, a composer) keeps the same column with keepColumn():
// its own layout gets the extra side margins whenever the row is resized, so its background
// still spans the window while its controls line up with the page's column.
#pragma once

#include <QObject>

class QScrollArea;
class QWidget;

namespace korvanta {

class ReadableWidth : public QObject {
    Q_OBJECT
public:
    static constexpr int kReadableWidth = 720;

    explicit ReadableWidth(QObject* parent = nullptr);
    ~ReadableWidth() override;

    // Marks `widget` so that no scroll area inside it is narrowed.
    static void setFullWidth(QWidget* widget);
    // The extra margin on each side for a viewport `viewportWidth` wide.
    static int sideMargin(int viewportWidth);
    // Applies the margins for the area's current viewport width (also used by tests).
    static void apply(QScrollArea* area);
    // Keeps the controls of `row` (a widget with a layout, outside any scroll area) inside the
    // centred column; works without the application-wide filter.
    static void keepColumn(QWidget* row);
    // Applies the margins for the row's current width (also used by tests).
    static void applyColumn(QWidget* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace korvanta
