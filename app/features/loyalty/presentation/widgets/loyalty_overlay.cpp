#include "features/loyalty/presentation/widgets/loyalty_overlay.h"

#include "core/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace korvanta {

LoyaltyOverlay::LoyaltyOverlay(QWidget* host, QWidget* panel, Placement placement)
    : ModalLayer(host ? host->window() : nullptr, darkScrim()), placement_(placement) {
    setObjectName(QStringLiteral("LoyaltyOverlay"));
    setAttribute(Qt::WA_StyledBackground, false);
    registerInWindow();
    setPanel(panel);
    panel->setParent(this);
    place();
    show();
    raise();
    panel->show();
    // Focus the first field (or the panel itself), so Escape and Enter work at once.
    QWidget* first = panel->nextInFocusChain();
    bool focused = false;
    for (QWidget* w = first; w && w != panel && panel->isAncestorOf(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) {
            w->setFocus(Qt::PopupFocusReason);
            focused = true;
            break;
        }
    }
    if (!focused) setFocus(Qt::PopupFocusReason);
}

LoyaltyOverlay::~LoyaltyOverlay() = default;

QList<LoyaltyOverlay*> LoyaltyOverlay::openOverlays(QWidget* window) {
    QList<LoyaltyOverlay*> open;
    if (!window) return open;
    for (LoyaltyOverlay* overlay : window->findChildren<LoyaltyOverlay*>(Qt::FindDirectChildrenOnly)) {
        if (!overlay->isClosing()) open.append(overlay);
    }
    return open;
}

void LoyaltyOverlay::close(bool dismissed) {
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
        panel()->setFixedWidth(width);
        panel()->adjustSize();
        placeAtBottom(std::min(panel()->sizeHint().height(), window->height() - 48));
    }
}

QWidget* makeLoyaltyPanel(const QString& title, LoyaltyOverlay::Placement placement) {
    const ThemeData t = AppTheme::darkTheme();
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("loyaltyPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    const int radius = placement == LoyaltyOverlay::Placement::dialog ? t.dialog.radius : t.bottomSheet.topRadius;
    const QString corners = placement == LoyaltyOverlay::Placement::dialog
                                ? QStringLiteral("border-radius: %1px;").arg(radius)
                                : QStringLiteral("border-top-left-radius: %1px; border-top-right-radius: %1px;").arg(radius);
    // The theme's own rules first: the panel lies over the host's window, outside the view that
    // carries the application's style.
    panel->setStyleSheet(t.styleSheet() + QStringLiteral("QWidget#loyaltyPanel { background-color: %1; %2 }"
                                        " QLabel { background: transparent; }"
                                        " QComboBox { background-color: %3; color: white; border: 1px solid %4;"
                                        " border-radius: 12px; padding: 8px 12px; min-height: 24px; }"
                                        " QComboBox QAbstractItemView { background-color: %3; color: white;"
                                        " selection-background-color: %5; }")
                             .arg(cssColor(placement == LoyaltyOverlay::Placement::dialog ? t.dialog.background
                                                                                          : t.bottomSheet.background),
                                  corners, cssColor(t.inputFill), cssColor(t.input.enabledBorder),
                                  cssColor(t.colors.primary)));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("loyaltyPanelTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: bold;"));
    layout->addWidget(heading);
    return panel;
}

}  // namespace korvanta
