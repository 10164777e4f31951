// The sheets and dialogs drawn inside the window, and the back arrows of pages, as the window's
// keyboard handling finds them: Escape closes the topmost open overlay, or else leaves the
// page the way its back arrow does. An overlay registers itself once when it is built; a page
// marks its back arrow.
#pragma once

#include <QList>

#include <functional>

class QAbstractButton;
class QWidget;

namespace korvanta::in_window_overlay {

// Marks `overlay` as an open sheet or dialog. `dismiss` closes it the way a tap on its backdrop
// does; it is called at most once through dismissTopmost. The mark goes with the overlay.
void registerOverlay(QWidget* overlay, std::function<void()> dismiss);

// The registered overlays inside `window` that are shown now, the most recently opened last.
QList<QWidget*> openOverlays(const QWidget* window);

// Closes the most recently opened overlay shown inside `window`; false when none is open.
bool dismissTopmost(const QWidget* window);

// Marks a page's back arrow, so Escape on that page clicks it.
void markBackButton(QAbstractButton* button);
bool isBackButton(const QAbstractButton* button);

// The enabled, shown back arrow inside `page`, or nullptr.
QAbstractButton* visibleBackButton(const QWidget* page);

}  // namespace korvanta::in_window_overlay
