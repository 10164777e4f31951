// BadgesScreen: the page that explains the badges ("/badges"): the four fuel-hero ranks and the
// two verification marks, the same six rows for every driver, and a tip. It reads nothing of
// the user or the backend.
#pragma once

#include "platform/state/state.h"
#include "shared/widgets/line_icons.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

namespace korvanta {

struct BadgeInfo {
    QString title;
    QString desc;
    LineIcon icon;
    QColor color;
};

class BadgesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "badges.title";
    explicit BadgesScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The six rows, translated, in the page's order.
    static QList<BadgeInfo> badges();
};

}  // namespace korvanta
