// The kit's status line: the row above a list that tells why the list is not fresh (no
// connection, a refresh that failed) while its items stay. A tinted rounded frame holds a small
// icon and a wrapped plain-text label; a holder gives it the list's side margins and starts
// hidden.
#pragma once

#include <QColor>
#include <QMargins>
#include <QString>

class QLabel;
class QWidget;

namespace korvanta::kit {

struct StatusLine {
    QWidget* holder;  // hidden at first; show it with a text
    QWidget* frame;   // named `name`
    QLabel* text;
};

struct StatusLineLook {
    QColor tone;  // the frame's tint (Look::StatusLine); invalid means the primary colour
    QMargins holderMargins;
};

// `icon` and `text` are the caller's views (they are placed in the frame); the text wraps.
StatusLine buildStatusLine(QWidget* parent, const QString& name, QWidget* icon, QLabel* text,
                           const StatusLineLook& look);

}  // namespace korvanta::kit
