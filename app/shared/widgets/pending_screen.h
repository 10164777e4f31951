// The frame of the pages whose feature is still being built: each such screen class shows its
// translated title in the frame its finished page will have, so the routes, the shell and the
// navigation between pages can be used and looked at before the feature arrives.
//   tab pages    the shell's tab bar (ShellTabAppBar) with the title over a frosted card
//   the map tab  the frosted card alone (the shell's faint background shows around it)
//   other pages  the feature page frame with a back arrow, over the animated background
#pragma once

#include "shared/widgets/feature_scaffold.h"
#include "shared/widgets/glyph_icons.h"

#include <QIcon>
#include <QString>

class QWidget;

namespace korvanta::pending_screen {

// The note every pending page shows under its title.
inline const QString kNoteKey = QStringLiteral("common.coming_soon");

// Lays out `page` as a tab page of the shell with the title key's text.
void buildTabPage(QWidget* page, const QString& titleKey, int tabIcon);
// Lays out `page` as the map tab.
void buildMapPage(QWidget* page, const QString& titleKey);
// Lays out `page` as a page above the shell; `detail` (plain text, may be empty) is shown in
// the body. The back arrow pops the page, or goes to the map when nothing lies beneath.
FeatureScaffold* buildPushedPage(QWidget* page, const QString& titleKey, const QIcon& icon,
                                 const QString& detail = {});
FeatureScaffold* buildPushedPage(QWidget* page, const QString& titleKey, Glyph icon,
                                 const QString& detail = {});
FeatureScaffold* buildFeaturePage(QWidget* page, FeaturePage feature);

// The translated title the page shows (the first label named "pendingTitle", a feature frame's
// title, a tab bar's title or a label named "pageTitle"), for tests and
// the screen gallery; empty when the page has none.
QString shownTitle(const QWidget* page);

}  // namespace korvanta::pending_screen
