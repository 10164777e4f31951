// The in-window share sheet, shown where the platform has no share sheet of its own: the text,
// a button that copies it to the clipboard and one that hands it to the mail application.
#pragma once

#include "platform/async/task.h"
#include "platform/state/state.h"

#include <QString>

class QWidget;

namespace korvanta {

// "mailto:?subject=<encoded subject>&body=<encoded text>".
QString roadShareMailLink(const QString& text, const QString& subject);

// Completes when the sheet closes.
Task<void> showRoadShareSheet(QWidget* anchor, ProviderContainer& container, QString text, QString subject);

}  // namespace korvanta
