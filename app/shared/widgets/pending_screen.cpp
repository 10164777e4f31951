/*
 * Builds placeholder pages from translated keys. plainLabel makes the centred plain-text labels,
 * titleCard stacks the icon, title and note in a GlassCardV2, and centre places the card in a
 * column with stretches above and below it. Tab and map pages add the card to a bareColumn, and
 * the tab page puts a ShellTabAppBar above it. Pushed and feature pages hand a FeatureScaffold to
 * installFeatureFrame with the map route. shownTitle later finds the title through the object
 * names set here.
 */
#include "shared/widgets/pending_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/glass_card.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/main_shell.h"
#include "shared/widgets/shell_tab_app_bar.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace korvanta::pending_screen {

namespace {

QLabel* plainLabel(const QString& text, const QString& css, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain text, so translated or detail strings are never read as markup; the transparent
    // background lets whatever lies behind the label show through.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(css + QStringLiteral(" background: transparent;"));
    return label;
}

// The frosted card in the middle of a tab page: the icon, the title and the note.
QWidget* titleCard(const QString& titleKey, const QIcon& icon) {
    const ThemeData theme = AppTheme::darkTheme();
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    auto* iconLabel = new QLabel(content);
    iconLabel->setPixmap(icon.pixmap(40, 40));
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(iconLabel);
    auto* title = plainLabel(platform::i18n::tr(titleKey),
                             QStringLiteral("color: %1; font-size: 22px; font-weight: 700;").arg(kit::htmlColor(QColor(palette::white))),
                             content);
    // shownTitle looks up this object name first, so the two must stay in step.
    title->setObjectName(QStringLiteral("pendingTitle"));
    column->addWidget(title);
    auto* note = plainLabel(platform::i18n::tr(kNoteKey),
                            QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(theme.secondaryText)), content);
    note->setObjectName(QStringLiteral("pendingNote"));
    column->addWidget(note);
    // Whatever the window's width, the card stays between 260 and 360 pixels wide.
    auto* card = new GlassCardV2(content);
    card->setMinimumWidth(260);
    card->setMaximumWidth(360);
    return card;
}

void centre(QVBoxLayout* column, QWidget* card) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 0, 24, 0);
    row->addStretch();
    row->addWidget(card, 1);
    row->addStretch();
    // Stretches of 2 above and 3 below put the card a little above the middle: with 500 spare
    // pixels, 200 go above and 300 below.
    column->addStretch(2);
    column->addLayout(row);
    column->addStretch(3);
}

}  // namespace

void buildTabPage(QWidget* page, const QString& titleKey, int tabIcon) {
    const ThemeData theme = AppTheme::darkTheme();
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = bareColumn(page);
    // The bar shows the same translated title as the card, and shownTitle reaches the card's label
    // before the bar.
    column->addWidget(new ShellTabAppBar(platform::i18n::tr(titleKey)));
    centre(column, titleCard(titleKey, shellTabIcon(tabIcon, true, theme.colors.primary)));
}

void buildMapPage(QWidget* page, const QString& titleKey) {
    const ThemeData theme = AppTheme::darkTheme();
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = bareColumn(page);
    // No bar is added here, so the card is the page's only content.
    centre(column, titleCard(titleKey, shellTabIcon(0, true, theme.colors.primary)));
}

namespace {

QWidget* detailLabel(const QString& detail) {
    // An empty detail yields nullptr, which is passed on to FeatureScaffold as its detail view.
    if (detail.isEmpty()) {
        return nullptr;
    }
    QLabel* body = plainLabel(detail, QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(kit::htmlColor(QColor(palette::white))),
                              nullptr);
    body->setObjectName(QStringLiteral("pendingDetail"));
    return body;
}

}  // namespace

FeatureScaffold* buildPushedPage(QWidget* page, const QString& titleKey, const QIcon& icon,
                                 const QString& detail) {
    // Each pushed page gets AppRoutes::map as the frame's route for when nothing lies beneath it.
    return installFeatureFrame(page, new FeatureScaffold(titleKey, kNoteKey, icon, detailLabel(detail)),
                               AppRoutes::map);
}

FeatureScaffold* buildPushedPage(QWidget* page, const QString& titleKey, Glyph icon, const QString& detail) {
    // The glyph is drawn in the dark theme's primary colour and then handed to the icon overload.
    return buildPushedPage(page, titleKey, glyphIcon(icon, AppTheme::darkTheme().colors.primary), detail);
}

FeatureScaffold* buildFeaturePage(QWidget* page, FeaturePage feature) {
    const ThemeData theme = AppTheme::darkTheme();
    // A feature page's body is only the note, which carries the same object name as the card's
    // note.
    QLabel* note = plainLabel(platform::i18n::tr(kNoteKey),
                              QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(theme.secondaryText)), nullptr);
    note->setObjectName(QStringLiteral("pendingNote"));
    return installFeatureFrame(page, new FeatureScaffold(feature, note), AppRoutes::map);
}

QString shownTitle(const QWidget* page) {
    if (!page) {
        return {};
    }
    // The lookups run in this order, so a pending card's title wins over a scaffold's or a bar's
    // title when a page holds several.
    if (auto* label = page->findChild<QLabel*>(QStringLiteral("pendingTitle"))) {
        return label->text();
    }
    if (auto* frame = page->findChild<FeatureScaffold*>()) {
        return frame->titleText();
    }
    // Finished pages: the tab bar's title, or the label their own bar names "pageTitle".
    if (auto* bar = page->findChild<ShellTabAppBar*>()) {
        return bar->titleText();
    }
    if (auto* label = page->findChild<QLabel*>(QStringLiteral("pageTitle"))) {
        return label->text();
    }
    // A null page, or one with none of these, yields an empty string.
    return {};
}

}  // namespace korvanta::pending_screen
