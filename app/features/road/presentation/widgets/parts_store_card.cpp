/*
 * Builds one parts-store result card from a PartsStore copy it keeps. The layout is a shared
 * result column with a chain tile and colour, a title with distance, a chain/address line, badges,
 * hours, and an optional phone row. The action row opens the chain's search link and a call
 * through the road platform, and hands navigation and the map to the caller's callbacks. Link
 * openings run on the card's own task scope.
 */
#include "features/road/presentation/widgets/parts_store_card.h"

#include "core/theme/app_theme.h"
#include "features/road/presentation/services/road_platform.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "shared/widgets/flow_layout.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "shared/providers/user_location_provider.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

using namespace road_ui;

namespace {

// A small pill of icon and text in one colour. Word wrap is off so the pill never breaks over two
// lines inside the flow of badges.
QWidget* badge(RoadIcon icon, const QString& text, const QColor& color, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("partsBadge"));
    box->setAttribute(Qt::WA_StyledBackground);
    kit::setLook(box, Look::RoadBadge, color);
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

// The store is moved into store_, so the lambdas below read the card's own copy.
PartsStoreCard::PartsStoreCard(ProviderContainer& container, PartsStore store, QString searchText,
                               std::function<void()> onNavigate, std::function<void()> onShowOnMap, QWidget* parent)
    : QFrame(parent), container_(container), store_(std::move(store)) {
    setObjectName(QStringLiteral("partsStoreCard"));
    kit::setLook(this, Look::RoadResultCard);
    // The tile icon and colour come from the chain code: storefront for a known chain, buildCircle
    // for any other code.
    QVBoxLayout* column =
        resultCardColumn(this, PartsStoreUi::chainIcon(store_.chainCode), PartsStoreUi::chainColor(store_.chainCode));
    addResultTitle(column, store_.name, store_.distanceMeters, QStringLiteral("partsDistance"), this);
    QString chainLine = PartsStoreUi::chainLabel(store_.chainCode);
    // The address is optional; without it the line is just the chain label.
    if (store_.address) chainLine += QStringLiteral(" · ") + *store_.address;
    auto* chain = textLabel(chainLine, 12, 400, secondaryText(), this);
    chain->setObjectName(QStringLiteral("partsChainLine"));
    column->addWidget(chain);

    auto* badges = new QWidget(this);
    auto* badgeFlow = new FlowLayout(badges, 6);
    // The rating is shown with one decimal, so 4.56 becomes "4.6".
    badgeFlow->addWidget(badge(RoadIcon::star, QString::number(store_.rating, 'f', 1), QColor::fromRgba(0xFFFFD54F), badges));
    if (store_.deliverySameDay) {
        badgeFlow->addWidget(badge(RoadIcon::localShipping, road_ui::tr(QStringLiteral("road.same_day")),
                                   QColor::fromRgba(kPrimary), badges));
    }
    column->addWidget(badges);

    column->addWidget(hoursRow(store_.hoursText, this));
    // A phone counts only when present and non-empty. The same flag gates both the phone row and
    // the call action, so they appear together.
    const bool hasPhone = store_.phone && !store_.phone->isEmpty();
    if (hasPhone) {
        column->addWidget(infoRow(RoadIcon::phone, *store_.phone, false, this));
    }

    auto* actions = new ActionRow(this);
    // The search link is built once, from the page text given at construction; the button does not
    // see later edits to that text.
    const QString searchLink = store_.partsSearchUrl(searchText);
    actions->add(RoadIcon::search, QStringLiteral("road.parts_search_shop"), [this, searchLink] {
        // A link that fails isWebLink is ignored, so a tap does nothing.
        if (isWebLink(searchLink)) {
            // The open runs on scope_, which the header places last so it is destroyed first and
            // the task cannot outlive the card it captures.
            scope_.launch(openRoadLink(container_.read(roadPlatformProvider), searchLink));
        }
    });
    actions->add(RoadIcon::navigation, QStringLiteral("road.navigate"), std::move(onNavigate));
    actions->add(RoadIcon::map, QStringLiteral("road.show_on_map"), std::move(onShowOnMap));
    if (hasPhone) {
        // Only digits and '+' go into the tel: link, so spaces and brackets from stored data are
        // dropped.
        const QString link = QStringLiteral("tel:") + dialableNumber(*store_.phone);
        actions->add(RoadIcon::phone, QStringLiteral("road.call"),
                     [this, link] { scope_.launch(openRoadLink(container_.read(roadPlatformProvider), link)); });
    }
    column->addWidget(actions);
}

PartsStoreCard::~PartsStoreCard() = default;

// Looks a button up by its label key, such as "road.call".
QPushButton* PartsStoreCard::actionButton(const QString& labelKey) const {
    return road_ui::findActionButton(this, labelKey);
}

}  // namespace korvanta
