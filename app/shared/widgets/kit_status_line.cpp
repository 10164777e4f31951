/*
 * Wraps a caller's icon and label in a tinted, named frame inside a holder that only adds margins,
 * and returns all three. The holder starts hidden, so nothing shows until the caller sets a text
 * and shows it.
 */
#include "shared/widgets/kit_status_line.h"

#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace korvanta::kit {

StatusLine buildStatusLine(QWidget* parent, const QString& name, QWidget* icon, QLabel* text,
                           const StatusLineLook& look) {
    auto* holder = new QWidget(parent);
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(look.holderMargins);
    auto* frame = new QWidget(holder);
    frame->setObjectName(name);
    // A plain QWidget paints no style-sheet background without this attribute, so the tint would
    // not appear.
    frame->setAttribute(Qt::WA_StyledBackground);
    setLook(frame, Look::StatusLine, look.tone);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    // Reparenting hands ownership of the caller's views to the frame.
    icon->setParent(frame);
    row->addWidget(icon);
    text->setParent(frame);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    margins->addWidget(frame);
    holder->hide();
    return {holder, frame, text};
}

}  // namespace korvanta::kit
