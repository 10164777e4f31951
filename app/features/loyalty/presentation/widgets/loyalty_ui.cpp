#include "features/loyalty/presentation/widgets/loyalty_ui.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/kit_controls.h"

#include <QPushButton>

namespace korvanta {

QString loyaltyText(const QString& key, const platform::i18n::TranslationArgs& args) {
    return platform::i18n::tr(key, args);
}

QLabel* showLoyaltyNotice(QWidget* host, const QString& text) {
    QLabel* notice = kit::showNotice(host, text);
    if (notice) notice->setObjectName(QStringLiteral("loyaltyNotice"));
    return notice;
}

void styleLoyaltyButton(QPushButton* button, bool filled) {
    const ThemeData t = AppTheme::darkTheme();
    const QString primary = cssColor(t.colors.primary);
    if (filled) {
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: %1; color: white; border: none; border-radius: 12px; padding: 10px 18px;"
            " font-weight: bold; } QPushButton:disabled { background-color: #FF5A5A5A; color: #FFB0B0B0; }"
            " QPushButton:focus { border: 2px solid white; }").arg(primary));
    } else {
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: transparent; color: %1; border: 1px solid %1; border-radius: 12px;"
            " padding: 10px 18px; font-weight: bold; } QPushButton:focus { border: 2px solid white; }").arg(primary));
    }
}

QString loyaltyErrorText(const QString& errorText) {
    return loyaltyText(QStringLiteral("common.error")) + QStringLiteral(": ") + errorText;
}

}  // namespace korvanta
