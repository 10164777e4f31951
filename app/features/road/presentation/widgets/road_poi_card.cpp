/*
 * Builds the card of one roadside place and the sheet with its details. The card stacks the kind's
 * icon, the name with its distance, a subtitle, an optional description, the hours, a phone or
 * online-contacts row, and an action row. A left click or Enter, Return or Space calls onTap, and
 * the call and website actions open links in the card's own task scope. showRoadPoiDetailSheet is
 * a coroutine: it fills a RoadSheet, waits for its dismissed signal, and when the sheet closed
 * with "search" it opens the search sheet centred on the place.
 */
#include "features/road/presentation/widgets/road_poi_card.h"

#include "core/theme/app_theme.h"
#include "features/road/presentation/services/road_platform.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "features/road/presentation/widgets/road_overlay.h"
#include "features/road/presentation/widgets/road_search_sheet.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "platform/async/signal_awaiter.h"
#include "shared/providers/user_location_provider.h"
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

using namespace road_ui;

namespace {

// An engaged but empty string counts as absent, so such a field shows no row and no action.
bool present(const std::optional<QString>& field) {
    return field && !field->isEmpty();
}

}  // namespace

// The type label always comes first; a place with a highway and no address gives two parts, type
// and highway, joined by " · ".
QString roadPoiSubtitle(const RoadsidePoi& place) {
    QStringList parts{typeLabel(place.poiType)};
    if (place.highway) parts.append(highwayLabel(*place.highway));
    if (place.address) parts.append(*place.address);
    return parts.join(QStringLiteral(" · "));
}

RoadPoiCard::RoadPoiCard(ProviderContainer& container, RoadsidePoi place, std::function<void()> onTap,
                         std::function<void()> onNavigate, std::function<void()> onShowOnMap, QWidget* parent)
    : QFrame(parent), container_(container), place_(std::move(place)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("roadPoiCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    kit::setLook(this, Look::RoadResultCardFocusable);
    QVBoxLayout* column =
        resultCardColumn(this, RoadPoiUi::iconFor(place_.poiType), RoadPoiUi::colorFor(place_.poiType));
    addResultTitle(column, place_.name, place_.distanceMeters, QStringLiteral("roadPoiDistance"), this)
        ->setObjectName(QStringLiteral("roadPoiName"));
    auto* subtitle = textLabel(roadPoiSubtitle(place_), 12, 400, secondaryText(), this);
    subtitle->setObjectName(QStringLiteral("roadPoiSubtitle"));
    column->addWidget(subtitle);
    // Trimmed first, so a description of only spaces adds no label.
    if (place_.description && !place_.description->trimmed().isEmpty()) {
        const QString text = place_.description->trimmed();
        // Two lines at most, the second cut with an ellipsis; the whole text is the tooltip.
        auto* description = new ElidedLinesLabel(text, 2, this);
        kit::setTextStyle(description, TextStyle{12, 400, secondaryText()});
        description->setObjectName(QStringLiteral("roadPoiDescription"));
        column->addWidget(description);
    }
    // Added for every place: hoursRow is handed the optional hours text itself.
    column->addWidget(hoursRow(place_.hoursText, this));
    if (present(place_.phone)) {
        auto* row = infoRow(RoadIcon::phone, *place_.phone, false, this);
        row->setObjectName(QStringLiteral("roadPoiPhone"));
        column->addWidget(row);
    }
    // Shown only when the place has contact info and no phone field at all.
    if (place_.hasContactInfo() && !place_.phone) {
        auto* row = infoRow(RoadIcon::publicGlobe, road_ui::tr(QStringLiteral("road.online_contacts")), false, this);
        row->setObjectName(QStringLiteral("roadPoiOnlineContacts"));
        column->addWidget(row);
    }

    auto* actions = new ActionRow(this);
    actions->add(RoadIcon::navigation, QStringLiteral("road.navigate"), std::move(onNavigate));
    actions->add(RoadIcon::map, QStringLiteral("road.show_on_map"), std::move(onShowOnMap));
    if (present(place_.phone)) {
        // The number goes through dialableNumber before being put into a tel: link.
        const QString link = QStringLiteral("tel:") + dialableNumber(*place_.phone);
        // The task runs in the card's scope_, which is destroyed before the other members, so an
        // opening still in progress is cancelled when the card goes.
        actions->add(RoadIcon::phone, QStringLiteral("road.call"), [this, link] {
            scope_.launch(openRoadLink(container_.read(roadPlatformProvider), link));
        });
    }
    if (present(place_.website)) {
        const QString link = RoadPoiUi::normalizeUrl(*place_.website);
        actions->add(RoadIcon::publicGlobe, QStringLiteral("road.website"), [this, link] {
            // The URL is checked at click time; when the normalized URL is not a web link, the
            // click does nothing.
            if (isWebLink(link)) {
                scope_.launch(openRoadLink(container_.read(roadPlatformProvider), link));
            }
        });
    }
    column->addWidget(actions);
}

RoadPoiCard::~RoadPoiCard() = default;

QPushButton* RoadPoiCard::actionButton(const QString& labelKey) const {
    return road_ui::findActionButton(this, labelKey);
}

void RoadPoiCard::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the card counts as a tap, so a press dragged off the card
    // is not one; with no onTap_ the event goes to QFrame.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
        onTap_();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void RoadPoiCard::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap_) {
        onTap_();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---- the detail sheet ----------------------------------------------------------------------

Task<void> showRoadPoiDetailSheet(QWidget* anchor, ProviderContainer& container, RoadsidePoi place) {
    // The anchor can be destroyed while the sheet is open; this guard is checked after the await,
    // before the search sheet is opened on it.
    QPointer<QWidget> anchorGuard(anchor);
    ProviderContainer* containerPtr = &container;
    // Read once and captured by value in each button's slot, so link openings keep the platform
    // for as long as they run.
    std::shared_ptr<RoadPlatform> platform = container.read(roadPlatformProvider);
    auto* sheet = new RoadSheet(anchor, QStringLiteral("roadPoiDetailSheet"));
    QVBoxLayout* content = sheet->content();
    const QColor secondary = secondaryText();

    auto* header = new QHBoxLayout;
    auto* kindIcon = new QLabel;
    kindIcon->setPixmap(roadIcon(RoadPoiUi::iconFor(place.poiType), RoadPoiUi::colorFor(place.poiType)).pixmap(28, 28));
    header->addWidget(kindIcon, 0, Qt::AlignTop);
    header->addWidget(textLabel(place.name, 19, 700, Qt::white), 1);
    content->addLayout(header);
    // Appends a 14-point label named `name` to the sheet's body and returns it.
    const auto line = [&](const QString& text, const QString& name, const QColor& color) {
        QLabel* label = textLabel(text, 14, 400, color);
        label->setObjectName(name);
        content->addWidget(label);
        return label;
    };
    if (place.distanceMeters) {
        line(road_ui::tr(QStringLiteral("road.distance_away"), {{QStringLiteral("distance"), formatRoadDistance(*place.distanceMeters)}}),
             QStringLiteral("detailDistance"), secondary);
    }
    if (place.description && !place.description->trimmed().isEmpty()) {
        line(*place.description, QStringLiteral("detailDescription"), secondary);
    }
    if (place.address) {
        line(*place.address, QStringLiteral("detailAddress"), secondary);
    }
    if (present(place.hoursText)) {
        line(road_ui::tr(QStringLiteral("road.hours_label"), {{QStringLiteral("hours"), *place.hoursText}}),
             QStringLiteral("detailHours"), secondary);
    } else {
        // With no usable hours text, a grey "hours unknown" line takes the same object name.
        line(road_ui::tr(QStringLiteral("road.hours_unknown")), QStringLiteral("detailHours"), QColor(0x80, 0x80, 0x80));
    }
    if (place.phone) {
        line(road_ui::tr(QStringLiteral("road.phone_label"), {{QStringLiteral("phone"), *place.phone}}), QStringLiteral("detailPhone"),
             secondary);
    }
    if (present(place.website)) {
        auto* site = new QPushButton(road_ui::tr(QStringLiteral("road.website_label"), {{QStringLiteral("url"), *place.website}}));
        site->setObjectName(QStringLiteral("detailWebsite"));
        site->setCursor(Qt::PointingHandCursor);
        kit::setLook(site, Look::RoadLink);
        const QString link = RoadPoiUi::normalizeUrl(*place.website);
        // The sheet is the connection's context, so the slot goes with the sheet; openings run in
        // the sheet's scope and are cancelled when it is destroyed.
        QObject::connect(site, &QPushButton::clicked, sheet, [sheet, platform, link] {
            if (isWebLink(link)) sheet->scope().launch(openRoadLink(platform, link));
        });
        content->addWidget(site);
    }
    // The row appears when at least one network field is engaged; chip skips those that are not.
    if (place.instagram || place.vk || place.telegram) {
        auto* chips = new QHBoxLayout;
        const auto chip = [&](const std::optional<QString>& field, const QString& network, const QString& key) {
            if (!field) return;
            QPushButton* button = outlinedButton(RoadIcon::publicGlobe, road_ui::tr(key));
            button->setObjectName(QStringLiteral("detailSocial"));
            button->setProperty("labelKey", key);
            const QString link = RoadPoiUi::socialUrl(network, *field);
            QObject::connect(button, &QPushButton::clicked, sheet, [sheet, platform, link] {
                if (isWebLink(link)) sheet->scope().launch(openRoadLink(platform, link));
            });
            chips->addWidget(button);
        };
        chip(place.instagram, QStringLiteral("instagram"), QStringLiteral("road.social_instagram"));
        chip(place.vk, QStringLiteral("vk"), QStringLiteral("road.social_vk"));
        chip(place.telegram, QStringLiteral("telegram"), QStringLiteral("road.social_telegram"));
        chips->addStretch();
        content->addLayout(chips);
    }
    QPushButton* navigate = filledButton(RoadIcon::navigation, road_ui::tr(QStringLiteral("road.open_yandex_nav")));
    navigate->setObjectName(QStringLiteral("detailNavigate"));
    const QString mapLink = RoadPoiUi::yandexMapsUrl(place);
    // The maps link opens without the isWebLink check used for the website and social buttons.
    QObject::connect(navigate, &QPushButton::clicked, sheet,
                     [sheet, platform, mapLink] { sheet->scope().launch(openRoadLink(platform, mapLink)); });
    content->addSpacing(4);
    content->addWidget(navigate);
    QPushButton* search = outlinedButton(RoadIcon::travelExplore, road_ui::tr(QStringLiteral("road.search_internet")));
    search->setObjectName(QStringLiteral("detailSearch"));
    // Closes the sheet with the result "search", which the code after the await acts on.
    QObject::connect(search, &QPushButton::clicked, sheet, [sheet] { sheet->finishWith(QStringLiteral("search")); });
    content->addWidget(search);
    sheet->show();

    // Suspends until the sheet emits dismissed; the result is checked for being engaged before it
    // is compared.
    const std::optional<QString> result = co_await platform::async::qSignal(sheet, &RoadSheet::dismissed);
    if (result && *result == QLatin1String("search") && anchorGuard) {
        // The new query starts from RoadQuery::initial() with the place's coordinates and source
        // set to gps, so the search runs around the place rather than around the driver.
        RoadQuery query = RoadQuery::initial().copyWith(
            {.lat = place.latitude, .lng = place.longitude, .source = RoadLocationSource::gps});
        co_await showRoadSearchSheet(anchorGuard.data(), *containerPtr, query, place.name);
    }
}

}  // namespace korvanta
