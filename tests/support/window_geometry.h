// Where a widget lies in its page, for the small and wide window tests.
#pragma once

#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvanta::testing {

// The widget's box in `page`'s coordinates.
inline QRect boxIn(const QWidget* widget, const QWidget* page) {
    return {widget->mapTo(page, QPoint(0, 0)), widget->size()};
}

// The box lies inside the page's width (nothing cut at the left or right edge).
inline bool insideWidth(const QWidget* widget, const QWidget* page) {
    const QRect box = boxIn(widget, page);
    return box.left() >= 0 && box.left() + box.width() <= page->width();
}

// The box stands in the middle of the page, the same room left and right (to a pixel).
inline bool centredIn(const QWidget* widget, const QWidget* page) {
    const QRect box = boxIn(widget, page);
    return std::abs(box.left() - (page->width() - box.left() - box.width())) <= 1;
}

// Shows `page` at the smallest window and then at a wide one, lets its layout settle and calls
// `check(size)` at each (its failures traced with the width).
template <typename Check>
void atSmallAndWideWindow(QWidget* page, Check check) {
    for (const QSize size : {QSize(360, 640), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        check(size);
    }
}

}  // namespace korvanta::testing
