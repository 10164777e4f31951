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
    kit::styleAccentButton(button, filled);
}

QString loyaltyErrorText(const QString& errorText) {
    return loyaltyText(QStringLiteral("common.error")) + QStringLiteral(": ") + errorText;
}

}  // namespace korvanta
