#include "shared/widgets/list_answer.h"

#include "core/localization/i18n_text.h"
#include "core/theme/app_theme.h"
#include "shared/repositories/live_link.h"
#include "shared/widgets/community_icons.h"

#include <QLabel>

namespace korvanta {

QString staleListText(std::exception_ptr failure) {
    return i18n(isNoConnectionFailure(failure) ? QStringLiteral("common.stale_list_offline")
                                               : QStringLiteral("common.stale_list_failed"));
}

kit::StatusLine buildStaleListLine(QWidget* parent, const QString& name, const QMargins& holderMargins) {
    const ThemeData theme = AppTheme::darkTheme();
    auto* text = new QLabel;
    text->setObjectName(name + QStringLiteral("Text"));
    text->setTextFormat(Qt::PlainText);
    text->setStyleSheet(QStringLiteral("color: white; font-size: 12px; background: transparent;"));
    return kit::buildStatusLine(parent, name, new CommunityIconView(CommunityIcon::cloudOff, 16, theme.secondaryText),
                                text,
                                {QStringLiteral("rgba(244,67,54,0.12)"), QStringLiteral("rgba(244,67,54,0.35)"),
                                 holderMargins});
}

}  // namespace korvanta
