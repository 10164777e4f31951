/*
 * Builds the fixed badges page: a translated subtitle, one card per entry of badges() and a tip
 * card, stacked in a scroll column over an animated background. badges() is the only source of
 * rows, so adding a badge there adds a card. The row object names badgeRow0 to badgeRow5 follow
 * its order.
 */
#include "features/profile/presentation/screens/badges_screen.h"

#include "core/theme/app_theme.h"
#include "core/localization/i18n_text.h"
#include "core/theme/palette.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/kit_overlay.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/line_icons.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvanta {

using namespace kit;

QList<BadgeInfo> BadgesScreen::badges() {
    // Derives both texts from one key stem: "fuel_hero_novice" reads
    // "badges.fuel_hero_novice_title" and "badges.fuel_hero_novice_desc".
    const auto row = [](const char* name, LineIcon icon, QRgb color) {
        const QString base = QStringLiteral("badges.") + QLatin1String(name);
        return BadgeInfo{i18n(base + QStringLiteral("_title")), i18n(base + QStringLiteral("_desc")), icon, QColor::fromRgba(color)};
    };
    return {
        row("fuel_hero_novice", LineIcon::flame, palette::primary),
        row("fuel_hero_contributor", LineIcon::ribbon, palette::gold),
        row("fuel_hero_expert", LineIcon::trophy, palette::warning),
        row("fuel_hero_legend", LineIcon::medal, palette::success),
        row("business_verified", LineIcon::storefront, palette::gold),
        row("community_verified", LineIcon::verified, palette::info),
    };
}

// The container is not used; the page reads no state.
BadgesScreen::BadgesScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BadgesScreen"));
    const ThemeData theme = AppTheme::darkTheme();
    const auto [outer, page, column] = kit::buildPushedPage(this);
    column->addWidget(new PageAppBar(i18n(QString::fromLatin1(kTitleKey))));

    QVBoxLayout* list = nullptr;
    QScrollArea* area = scrollColumn(&list, 16, 12);
    QWidget* content = area->widget();
    QLabel* subtitle = plainText(i18n(QStringLiteral("badges.subtitle")), TextStyle{14, 400, theme.secondaryText}, content);
    subtitle->setObjectName(QStringLiteral("badgesSubtitle"));
    list->addWidget(subtitle);
    int index = 0;
    for (const BadgeInfo& badge : badges()) {
        // Translucent white fill and edge, alpha 16 and 26 of 255, so the background shows through
        // the cards.
        auto* card = new Card(QColor(255, 255, 255, 16), QColor(255, 255, 255, 26), 16, content);
        card->setObjectName(QStringLiteral("badgeRow%1").arg(index++));
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        QColor tint = badge.color;
        // The icon sits on an 18% tint of its own colour, so each badge keeps a single hue.
        tint.setAlphaF(0.18);
        auto* square = new Card(tint, QColor(), 12, card);
        square->setFixedSize(48, 48);
        // Without margins, the icon label fills the whole 48 x 48 square, and its centre alignment
        // puts the glyph in the middle.
        square->column()->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(square);
        // Drawn at the device pixel ratio so the 26-px glyph stays sharp on high-density screens.
        icon->setPixmap(lineIconPixmap(badge.icon, badge.color, 26, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        kit::setLook(icon, Look::Transparent);
        square->column()->addWidget(icon);
        row->addWidget(square, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* title = plainText(badge.title, TextStyle{16, 700, Qt::white}, card);
        title->setObjectName(QStringLiteral("badgeTitle"));
        texts->addWidget(title);
        texts->addWidget(plainText(badge.desc, TextStyle{13, 400, theme.secondaryText}, card));
        // Stretch 1 gives the texts all the width left beside the fixed square.
        row->addLayout(texts, 1);
        card->column()->addLayout(row);
        list->addWidget(card);
    }
    QColor tipTint = theme.colors.primary;
    tipTint.setAlphaF(0.14);
    QColor tipEdge = theme.colors.primary;
    tipEdge.setAlphaF(0.4);
    auto* tip = new Card(tipTint, tipEdge, 14, content);
    tip->setObjectName(QStringLiteral("badgesTip"));
    tip->column()->addWidget(plainText(i18n(QStringLiteral("badges.tip")), TextStyle{14, 500, Qt::white}, tip));
    list->addWidget(tip);
    // Keeps the cards at the top when they are shorter than the viewport.
    list->addStretch(1);
    column->addWidget(area, 1);
    outer->addWidget(new AnimatedRuBackground(page, true, true, 0.36, this));
}

}  // namespace korvanta
