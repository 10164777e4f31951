/*
 * Places a wallet dialog or sheet panel over the whole window as a ModalLayer, and builds the
 * standard titled panel that goes inside it. The constructor adopts the panel, positions it, shows
 * it and takes the focus. close() emits closed once, guarded by beginClose, then defers deletion.
 * Closing overlays are left out of openOverlays, which lists the overlays still open.
 */
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/kit_style.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace korvanta {

LoyaltyOverlay::LoyaltyOverlay(QWidget* host, QWidget* panel, Placement placement)
    : ModalLayer(host ? host->window() : nullptr, darkScrim()), placement_(placement) {
    setObjectName(QStringLiteral("LoyaltyOverlay"));
    setAttribute(Qt::WA_StyledBackground, false);
    registerInWindow();
    // setPanel must come before place(), because the sheet branch of place() reads panel() to size
    // it.
    setPanel(panel);
    panel->setParent(this);
    place();
    show();
    raise();
    panel->show();
    // Focus the first field (or the layer itself), so Escape and Enter work at once.
    if (!focusFirstControlIn(panel)) setFocus(Qt::PopupFocusReason);
}

LoyaltyOverlay::~LoyaltyOverlay() = default;

QList<LoyaltyOverlay*> LoyaltyOverlay::openOverlays(QWidget* window) {
    QList<LoyaltyOverlay*> open;
    if (!window) return open;
    // Only direct children of the window are searched.
    for (LoyaltyOverlay* overlay : window->findChildren<LoyaltyOverlay*>(Qt::FindDirectChildrenOnly)) {
        // close() defers deletion, so a closed overlay stays a child until the event loop runs.
        // Checking isClosing keeps it out of the list in that gap.
        if (!overlay->isClosing()) open.append(overlay);
    }
    return open;
}

void LoyaltyOverlay::close(bool dismissed) {
    // beginClose refuses a second close, so the closed signal fires once even if Escape and a
    // choice both arrive.
    if (!beginClose()) return;
    emit closed(dismissed);
    deleteLater();
}

void LoyaltyOverlay::place() {
    ModalLayer::place();
    QWidget* window = parentWidget();
    if (!window) return;
    if (placement_ == Placement::dialog) {
        placeCentred(420, 16);
    } else {
        // Across a small window; on a wide one a centred sheet as wide as the profile's sheets.
        const int width = std::min(window->width(), kMaxSheetWidth);
        // The width is fixed before adjustSize, so the panel is laid out at its final width before
        // its height is read.
        panel()->setFixedWidth(width);
        panel()->adjustSize();
        // The height is capped so the sheet never reaches the top of the window. For example, a
        // 700 px panel in a 600 px window gets 552 px.
        placeAtBottom(std::min(panel()->sizeHint().height(), window->height() - 48));
    }
}

QWidget* makeLoyaltyPanel(const QString& title, LoyaltyOverlay::Placement placement) {
    const ThemeData t = AppTheme::darkTheme();
    // The panel is created without a parent; the LoyaltyOverlay it is handed to becomes its owner.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("loyaltyPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    kit::setLook(panel, placement == LoyaltyOverlay::Placement::dialog ? Look::FormPanelDialog : Look::FormPanelSheet);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("loyaltyPanelTitle"));
    // Plain text format means any markup characters in a title are shown as written.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    kit::setTextStyle(heading, TextStyle{18, 700, Qt::white}, TextGround::none);
    layout->addWidget(heading);
    return panel;
}

}  // namespace korvanta
