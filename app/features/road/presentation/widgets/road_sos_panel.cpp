/*
 * Builds the emergency block of the road page: two call cards, a hint and list of nearby tow
 * services, and a button for searching elsewhere. Each call button goes through a confirmation
 * dialog in callScope_ before its tel: link is opened. render is rerun by consumer_ when the road
 * query or the tow look-up changes, and it redraws only the hint and the tow list. Sheets and
 * external links launched from the tow cards run in sheetScope_ and callScope_.
 */
#include "features/road/presentation/widgets/road_sos_panel.h"

#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/services/road_platform.h"
#include "features/road/presentation/utils/road_poi_ui.h"
#include "features/road/presentation/widgets/road_overlay.h"
#include "features/road/presentation/widgets/road_poi_card.h"
#include "features/road/presentation/widgets/road_search_sheet.h"
#include "features/road/presentation/widgets/road_widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

using namespace road_ui;

RoadSosPanel::RoadSosPanel(ProviderContainer& container, std::function<void(const RoadsidePoi&)> onShowOnMap,
                           QWidget* parent)
    : QWidget(parent),
      container_(container),
      onShowOnMap_(std::move(onShowOnMap)),
      consumer_(container, this, &RoadSosPanel::render) {
    setObjectName(QStringLiteral("roadSosPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(textLabel(road_ui::tr(QStringLiteral("road.sos_title")), 18, 700, Qt::white, this));
    // buildCallCard returns the card and stores its button through the last argument, which is how
    // emergency_ and hotline_ get set.
    layout->addWidget(buildCallCard(RoadIcon::emergency, 0xFFB71C1C, QStringLiteral("road.sos_112"), kEmergencyLink, &emergency_));
    layout->addWidget(buildCallCard(RoadIcon::supportAgent, kPrimary, QStringLiteral("road.sos_era"), kHotlineLink, &hotline_));
    layout->addWidget(textLabel(road_ui::tr(QStringLiteral("road.nearest_tow_title")), 15, 700, Qt::white, this));
    hint_ = textLabel(QString(), 12, 400, QColor(0x90, 0x90, 0x90), this);
    hint_->setObjectName(QStringLiteral("roadTowHint"));
    layout->addWidget(hint_);
    towArea_ = new RefillColumn(8, this);
    towArea_->setObjectName(QStringLiteral("roadTowArea"));
    layout->addWidget(towArea_);
    searchElsewhere_ = outlinedButton(RoadIcon::travelExplore, road_ui::tr(QStringLiteral("road.search_tow_elsewhere")), this);
    searchElsewhere_->setObjectName(QStringLiteral("roadSearchTowElsewhere"));
    connect(searchElsewhere_, &QPushButton::clicked, this, [this] {
        // The query is read when the button is clicked, not when the button was built, and the
        // search sheet's default term is used.
        sheetScope_.launch(showRoadSearchSheet(this, container_, container_.read(roadQueryProvider)));
    });
    layout->addWidget(searchElsewhere_);
    render();
}

RoadSosPanel::~RoadSosPanel() = default;

QWidget* RoadSosPanel::buildCallCard(RoadIcon icon, QRgb accent, const QString& prefix, const char* link,
                                     QPushButton** button) {
    QVBoxLayout* content = nullptr;
    QFrame* frame = card(&content, this, QColor::fromRgba(accent));
    frame->setProperty("sosCard", prefix);
    auto* titleRow = new QHBoxLayout;
    auto* iconLabel = new QLabel(frame);
    iconLabel->setPixmap(roadIcon(icon, QColor::fromRgba(accent)).pixmap(24, 24));
    titleRow->addWidget(iconLabel);
    titleRow->addWidget(textLabel(road_ui::tr(prefix), 15, 700, Qt::white, frame), 1);
    content->addLayout(titleRow);
    // Every text of a card comes from the prefix. For "road.sos_112" the keys are "road.sos_112",
    // "road.sos_112_desc" and "road.sos_112_action", and the confirmation uses "_confirm_title"
    // and "_confirm_body" on the same prefix.
    content->addWidget(textLabel(road_ui::tr(prefix + QStringLiteral("_desc")), 13, 400, secondaryText(), frame));
    *button = filledButton(icon, road_ui::tr(prefix + QStringLiteral("_action")), frame, accent);
    (*button)->setObjectName(prefix == QLatin1String("road.sos_112") ? QStringLiteral("roadSos112")
                                                                      : QStringLiteral("roadSosHotline"));
    // The link is copied into a QString, so the click handler holds its own value rather than the
    // char pointer.
    const QString linkText = QString::fromLatin1(link);
    connect(*button, &QPushButton::clicked, this, [this, prefix, linkText] {
        callScope_.launch(confirmAndRun(prefix + QStringLiteral("_confirm_title"), prefix + QStringLiteral("_confirm_body"),
                                        prefix + QStringLiteral("_action"), linkText));
    });
    content->addWidget(*button, 0, Qt::AlignLeft);
    return frame;
}

// The platform is taken before the dialog is awaited. The link opens only when the user confirms,
// and the dialog's action button reuses the call button's label.
Task<void> RoadSosPanel::confirmAndRun(QString titleKey, QString bodyKey, QString actionKey, QString link) {
    std::shared_ptr<RoadPlatform> platform = container_.read(roadPlatformProvider);
    const bool confirmed = co_await ConfirmDialog::ask(
        this, roadConfirmFace(road_ui::tr(titleKey), road_ui::tr(bodyKey), road_ui::tr(QStringLiteral("common.cancel")),
                              road_ui::tr(actionKey)));
    if (confirmed) {
        co_await platform->open(link);
    }
}

void RoadSosPanel::render() {
    const RoadQuery query = consumer_.watch(roadQueryProvider);
    hint_->setText(road_ui::tr(query.source == RoadLocationSource::gps ? QStringLiteral("road.nearest_tow_gps_hint")
                                                                       : QStringLiteral("road.nearest_tow_default_hint")));
    const AsyncValue<QList<RoadsidePoi>> tow = consumer_.watch(nearestTowPoiProvider);
    towArea_->clear();
    // The tow look-up depends only on the road query, so the question carries no chain and no
    // text; towAnswer_ uses it to decide whether the rows it holds answer this search.
    const ListFace face = towAnswer_.face(tow, RoadListQuestion{query, std::nullopt, QString()});
    if (face == ListFace::progress) {
        towArea_->addRow(progressRow(towArea_, 22));
        return;
    }
    if (face == ListFace::failure) {
        auto* error = textLabel(road_ui::tr(QStringLiteral("common.error")) + QStringLiteral(": ") + road_ui::failureReason(tow.error()), 13, 400,
                                QColor(0xEF, 0x53, 0x50), towArea_);
        error->setObjectName(QStringLiteral("roadTowError"));
        towArea_->addRow(error);
        return;
    }
    // Stale rows come from an earlier load of the same search whose reload failed. The status line
    // is added, and the code falls through to draw those rows under it.
    if (face == ListFace::staleRows) {
        const kit::StatusLine stale = buildStaleListLine(towArea_, QStringLiteral("roadTowStale"));
        stale.text->setText(staleListText(tow.error()));
        stale.holder->show();
        towArea_->addRow(stale.holder);
    }
    const QList<RoadsidePoi> places = *tow.valueOrNull();
    if (places.isEmpty()) {
        auto* empty = textLabel(road_ui::tr(QStringLiteral("road.nearest_tow_empty")), 13, 400, secondaryText(), towArea_);
        empty->setObjectName(QStringLiteral("roadTowEmpty"));
        towArea_->addRow(empty);
        return;
    }
    // At most kMaxTowCards cards are drawn, in the order the look-up returned them.
    for (qsizetype i = 0; i < std::min<qsizetype>(places.size(), kMaxTowCards); ++i) {
        const RoadsidePoi place = places.at(i);
        auto* card = new RoadPoiCard(
            container_, place,
            [this, place] { sheetScope_.launch(showRoadPoiDetailSheet(this, container_, place)); },
            [this, place] {
                // The external map link opens through the platform in callScope_, while the detail
                // sheet above runs in sheetScope_.
                callScope_.launch(openRoadLink(container_.read(roadPlatformProvider), RoadPoiUi::yandexMapsUrl(place)));
            },
            [this, place] {
                // The show-on-map callback is optional; an empty one makes this action do nothing.
                if (onShowOnMap_) onShowOnMap_(place);
            },
            towArea_);
        towArea_->addRow(card);
    }
}

}  // namespace korvanta
