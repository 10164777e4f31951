#include "features/road/presentation/widgets/parts_store_card.h"

#include "core/theme/app_theme.h"
#include "features/road/presentation/services/road_platform.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "shared/widgets/flow_layout.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "shared/providers/user_location_provider.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

using namespace road_ui;

namespace {

QWidget* badge(RoadIcon icon, const QString& text, const QColor& color, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("partsBadge"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#partsBadge { background-color: %1; border-radius: 8px; }")
                           .arg(cssColor(QColor(color.red(), color.green(), color.blue(), 40))));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(6, 2, 8, 2);
    layout->setSpacing(4);
    auto* iconLabel = new QLabel(box);
    iconLabel->setPixmap(roadIcon(icon, color).pixmap(13, 13));
    layout->addWidget(iconLabel);
    QLabel* label = textLabel(text, 12, 600, color, box);
    label->setWordWrap(false);
    label->setObjectName(QStringLiteral("partsBadgeText"));
    layout->addWidget(label);
    return box;
}

}  // namespace

PartsStoreCard::PartsStoreCard(ProviderContainer& container, PartsStore store, QString searchText,
                               std::function<void()> onNavigate, std::function<void()> onShowOnMap, QWidget* parent)
    : QFrame(parent), container_(container), store_(std::move(store)) {
    setObjectName(QStringLiteral("partsStoreCard"));
    setStyleSheet(QStringLiteral("QFrame#partsStoreCard { background-color: #EB1A1A1E; border: 1px solid #1CFFFFFF; border-radius: 16px; }"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(12);
    outer->addWidget(iconTile(PartsStoreUi::chainIcon(store_.chainCode), PartsStoreUi::chainColor(store_.chainCode), 44, this),
                     0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    outer->addLayout(column, 1);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(textLabel(store_.name, 15, 700, Qt::white, this), 1);
    if (store_.distanceMeters) {
        auto* distance = textLabel(formatRoadDistance(*store_.distanceMeters), 13, 600, QColor::fromRgba(kPrimary), this);
        distance->setObjectName(QStringLiteral("partsDistance"));
        distance->setWordWrap(false);
        titleRow->addWidget(distance, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);
    QString chainLine = PartsStoreUi::chainLabel(store_.chainCode);
    if (store_.address) chainLine += QStringLiteral(" · ") + *store_.address;
    auto* chain = textLabel(chainLine, 12, 400, secondaryText(), this);
    chain->setObjectName(QStringLiteral("partsChainLine"));
    column->addWidget(chain);

    auto* badges = new QWidget(this);
    auto* badgeFlow = new FlowLayout(badges, 6);
    badgeFlow->addWidget(badge(RoadIcon::star, QString::number(store_.rating, 'f', 1), QColor::fromRgba(0xFFFFD54F), badges));
    if (store_.deliverySameDay) {
        badgeFlow->addWidget(badge(RoadIcon::localShipping, road_ui::tr(QStringLiteral("road.same_day")),
                                   QColor::fromRgba(kPrimary), badges));
    }
    column->addWidget(badges);

    if (store_.hoursText && !store_.hoursText->isEmpty()) {
        column->addWidget(infoRow(RoadIcon::schedule, *store_.hoursText, false, this));
    } else {
        column->addWidget(infoRow(RoadIcon::schedule, road_ui::tr(QStringLiteral("road.hours_unknown")), true, this));
    }
    const bool hasPhone = store_.phone && !store_.phone->isEmpty();
    if (hasPhone) {
        column->addWidget(infoRow(RoadIcon::phone, *store_.phone, false, this));
    }

    auto* actions = new QWidget(this);
    auto* flow = new FlowLayout(actions, 6);
    const auto addAction = [&](RoadIcon icon, const QString& key, std::function<void()> action) {
        flow->addWidget(road_ui::actionButton(icon, key, std::move(action), actions));
    };
    const QString searchLink = store_.partsSearchUrl(searchText);
    addAction(RoadIcon::search, QStringLiteral("road.parts_search_shop"), [this, searchLink] {
        if (isWebLink(searchLink)) {
            scope_.launch(openRoadLink(container_.read(roadPlatformProvider), searchLink));
        }
    });
    addAction(RoadIcon::navigation, QStringLiteral("road.navigate"), std::move(onNavigate));
    addAction(RoadIcon::map, QStringLiteral("road.show_on_map"), std::move(onShowOnMap));
    if (hasPhone) {
        const QString link = QStringLiteral("tel:") + dialableNumber(*store_.phone);
        addAction(RoadIcon::phone, QStringLiteral("road.call"),
                  [this, link] { scope_.launch(openRoadLink(container_.read(roadPlatformProvider), link)); });
    }
    column->addWidget(actions);
}

PartsStoreCard::~PartsStoreCard() = default;

QPushButton* PartsStoreCard::actionButton(const QString& labelKey) const {
    return road_ui::findActionButton(this, labelKey);
}

}  // namespace korvanta
