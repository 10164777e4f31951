// LoyaltyOverlay: the wallet's dialogs and bottom sheets, drawn inside the window: a dimmed
// backdrop over the whole window with a panel in the middle (dialog) or along the bottom edge
// (sheet). A click on the backdrop or Escape dismisses it; close() removes it after a choice.
// Either way closed() is emitted once and the overlay deletes itself later.
#pragma once

#include "shared/widgets/modal_layer.h"

#include <QPointer>
#include <QWidget>

namespace korvanta {

class LoyaltyOverlay : public ModalLayer {
    Q_OBJECT
public:
    enum class Placement { dialog, sheet };

    // Covers host's window; takes ownership of panel. Shown at once, with the keyboard focus.
    LoyaltyOverlay(QWidget* host, QWidget* panel, Placement placement);
    ~LoyaltyOverlay() override;

    Placement placement() const { return placement_; }

    // Removes the overlay; `dismissed` tells whether it went without a choice.
    void close(bool dismissed = false);

    // The open overlays over a window (tests look for them).
    static QList<LoyaltyOverlay*> openOverlays(QWidget* window);

signals:
    void closed(bool dismissed);

protected:
    void dismissedByUser() override { close(true); }
    void place() override;

private:
    Placement placement_;
};

// Builds the usual panel frame: rounded dark card with a title. The body goes into the
// panel's layout (a QVBoxLayout) after the title.
QWidget* makeLoyaltyPanel(const QString& title, LoyaltyOverlay::Placement placement);

}  // namespace korvanta
