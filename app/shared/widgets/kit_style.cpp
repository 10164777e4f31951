/*
 * Applies looks and text styles by writing a style sheet onto the widget. State and variant are
 * switched by setting a dynamic property and re-polishing, so property selectors are matched
 * again.
 */
#include "shared/widgets/kit_style.h"

#include <QStyle>

namespace korvanta::kit {

void setLook(QWidget* widget, Look look, const QColor& accent) {
    // The object name is read at this moment, so renaming the widget later leaves the sheet bound
    // to the old name.
    widget->setStyleSheet(lookStyleSheet(look, accent, widget->objectName()));
}

void setLookState(QWidget* widget, const char* state) {
    // An unchanged state skips a needless re-polish and repaint.
    if (widget->property("state").toByteArray() == state) return;
    widget->setProperty("state", QByteArray(state));
    // Qt does not re-match style-sheet property selectors when a property changes; unpolish
    // followed by polish forces it.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setVariant(QWidget* widget, const char* variant) {
    widget->setProperty("variant", QString::fromLatin1(variant));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void setTextStyle(QWidget* widget, const TextStyle& style, TextGround ground) {
    widget->setStyleSheet(textStyleSheet(style, ground));
}

QPushButton* lookButton(const QString& label, Look look, QWidget* parent, const QColor& accent) {
    auto* button = new QPushButton(label, parent);
    setLook(button, look, accent);
    return button;
}

}  // namespace korvanta::kit
