// The dark look of the windows the host and the plug-ins open beside the application's own
// pages (the permission question, the open-file dialog): the same dark grounds, white text and
// orange selection as the application, set on that window alone so nothing else changes.
#pragma once

class QPalette;
class QWidget;

namespace korvanta::plugins {

// The palette of those windows.
QPalette darkWindowPalette();

// Gives `window` and everything inside it the dark palette.
void applyDarkWindowLook(QWidget* window);

}  // namespace korvanta::plugins
