/*
 * Builds the stale-list status line with an offline cloud icon and an error tint, and picks its
 * text from the failure that made the list stale.
 */
#include "shared/widgets/list_answer.h"

#include "core/localization/i18n_text.h"
#include "core/theme/app_theme.h"
#include "shared/repositories/live_link.h"
#include "shared/widgets/community_icons.h"
#include "shared/widgets/kit_controls.h"

#include <QLabel>

namespace korvanta {

QString staleListText(std::exception_ptr failure) {
    // A no-connection failure gets the offline text; any other failure gets the failed text.
    return i18n(isNoConnectionFailure(failure) ? QStringLiteral("common.stale_list_offline")
                                               : QStringLiteral("common.stale_list_failed"));
}

kit::StatusLine buildStaleListLine(QWidget* parent, const QString& name, const QMargins& holderMargins) {
    const ThemeData theme = AppTheme::darkTheme();
    // The label starts without a parent until buildStatusLine reparents it into the frame. Its
    // object name follows the line's, so a line named feedStale has a label named feedStaleText.
    QLabel* text = kit::styledLabel(QString(), TextStyle{12, 0, Qt::white}, nullptr, TextGround::clear);
    text->setObjectName(name + QStringLiteral("Text"));
    return kit::buildStatusLine(parent, name, new CommunityIconView(CommunityIcon::cloudOff, 16, theme.secondaryText),
                                text, {theme.colors.error, holderMargins});
}

}  // namespace korvanta
