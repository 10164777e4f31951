// The phone-sized window page tests show their pages in.
#pragma once

#include <QSize>
#include <QTest>
#include <QWidget>

namespace korvanta::testing {

inline constexpr QSize kPhoneSize{420, 860};

// Shows `widget` at phone size; true once the platform has put it on screen.
inline bool showPhoneSized(QWidget& widget) {
    widget.resize(kPhoneSize);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

// A shown phone-sized window; place() puts a page or view in it, filling it.
class PhoneWindow : public QWidget {
public:
    PhoneWindow() {
        resize(kPhoneSize);
        show();
    }

    template <class W>
    W* place(W* widget) {
        widget->setParent(this);
        widget->setGeometry(rect());
        widget->show();
        return widget;
    }
};

}  // namespace korvanta::testing
