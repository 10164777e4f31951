/*
 * Draws the trusted-contacts card of the road page from RoadShareLocationPanelState and the
 * current road query. The constructor builds the fixed parts once and wires the buttons to the
 * state's actions and the state's signals back to render. It then draws once and starts the load.
 * render rebuilds only the hint, the add button's enabled state and the contact rows. When the
 * state asks for a share fallback, the in-window share sheet is launched in sheetScope_.
 */
#include "features/road/presentation/widgets/road_share_location_panel.h"

#include "features/road/presentation/providers/road_providers.h"
#include "features/road/presentation/widgets/road_overlay.h"
#include "features/road/presentation/widgets/road_share_sheet.h"
#include "features/road/presentation/widgets/road_widgets.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

using namespace road_ui;

namespace {

// A one-letter avatar: the first character of the trimmed name, upper-cased, so "  anna" shows
// "A"; a name that is empty or only spaces shows "?". Plain text keeps a name from being read as
// markup.
QLabel* initialBadge(const QString& name, QWidget* parent) {
    const QString trimmed = name.trimmed();
    auto* badge = new QLabel(trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper(), parent);
    badge->setObjectName(QStringLiteral("contactBadge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(34, 34);
    kit::setLook(badge, Look::RoadInitialBadge);
    return badge;
}

}  // namespace

RoadShareLocationPanel::RoadShareLocationPanel(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container),
      container_(container),
      consumer_(container, this, &RoadShareLocationPanel::render) {
    setObjectName(QStringLiteral("roadShareLocationPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* layout = nullptr;
    // card() fills in `layout`, so the rows below can only be added after this call.
    outer->addWidget(card(&layout, this));
    layout->addWidget(textLabel(road_ui::tr(QStringLiteral("road.share_location_title")), 16, 700, Qt::white, this));
    hint_ = textLabel(QString(), 12, 400, secondaryText(), this);
    hint_->setObjectName(QStringLiteral("roadShareHint"));
    layout->addWidget(hint_);
    list_ = new RefillColumn(6, this);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    add_ = outlinedButton(RoadIcon::personAdd, road_ui::tr(QStringLiteral("road.add_trusted_contact")), this);
    add_->setObjectName(QStringLiteral("roadAddTrustedContact"));
    share_ = outlinedButton(RoadIcon::share, road_ui::tr(QStringLiteral("road.share_other_app")), this);
    share_->setObjectName(QStringLiteral("roadShareOtherApp"));
    buttons->addWidget(add_, 1);
    buttons->addWidget(share_, 1);
    layout->addLayout(buttons);

    connect(add_, &QPushButton::clicked, state_, &RoadShareLocationPanelState::importContact);
    connect(share_, &QPushButton::clicked, state_, &RoadShareLocationPanelState::shareAnywhere);
    connect(state_, &RoadShareLocationPanelState::changed, this, &RoadShareLocationPanel::render);
    connect(state_, &RoadShareLocationPanelState::notice, this, [this](const QString& text) { showRoadNotice(this, text); });
    connect(state_, &RoadShareLocationPanelState::shareFallbackRequested, this,
            [this](const QString& text, const QString& subject) {
                sheetScope_.launch(showRoadShareSheet(this, container_, text, subject));
            });
    // The first render runs before load(), so the card shows whatever the state holds until load
    // reports back through changed.
    render();
    state_->load();
}

// Also called by consumer_ when the watched road query changes, so the hint follows the location
// source.
void RoadShareLocationPanel::render() {
    const RoadQuery query = consumer_.watch(roadQueryProvider);
    hint_->setText(road_ui::tr(query.source == RoadLocationSource::gps ? QStringLiteral("road.share_location_gps_hint")
                                                                       : QStringLiteral("road.share_location_default_hint")));
    // Add stays disabled while a contact import is running, so this button cannot start a second
    // import.
    add_->setEnabled(!state_->importing);
    // The rows are rebuilt from scratch each time. The checks below go loading, then load error,
    // then no contacts, and the first one that holds ends the render.
    list_->clear();
    const RoadShareLocationPanelState& s = *state_;
    if (s.loading) {
        list_->addRow(progressRow(list_, 20));
        return;
    }
    if (s.loadError) {
        auto* row = new QWidget(list_);
        row->setObjectName(QStringLiteral("roadContactsError"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(textLabel(road_ui::tr(QStringLiteral("road.contacts_load_failed")) + QStringLiteral(": ") + *s.loadError,
                               12, 400, QColor(0xEF, 0x53, 0x50), row),
                     1);
        // Retry simply calls load again; the changed signal then redraws this list.
        QPushButton* retry = outlinedButton(RoadIcon::refresh, road_ui::tr(QStringLiteral("common.retry")), row);
        retry->setObjectName(QStringLiteral("roadContactsRetry"));
        connect(retry, &QPushButton::clicked, state_, &RoadShareLocationPanelState::load);
        h->addWidget(retry);
        list_->addRow(row);
        return;
    }
    if (s.contacts.isEmpty()) {
        auto* empty = textLabel(road_ui::tr(QStringLiteral("road.share_contacts_empty")), 13, 400, secondaryText(), list_);
        empty->setObjectName(QStringLiteral("roadContactsEmpty"));
        list_->addRow(empty);
        return;
    }
    // Only the first kShownContacts contacts get a row, however many the state holds.
    for (qsizetype i = 0; i < std::min<qsizetype>(s.contacts.size(), RoadShareLocationPanelState::kShownContacts); ++i) {
        const TrustedContact contact = s.contacts.at(i);
        auto* row = new QWidget(list_);
        row->setObjectName(QStringLiteral("roadContactRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(10);
        h->addWidget(initialBadge(contact.name, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(textLabel(contact.name, 14, 600, Qt::white, row));
        texts->addWidget(textLabel(contact.phone, 12, 400, secondaryText(), row));
        h->addLayout(texts, 1);
        auto* send = new QPushButton(row);
        send->setObjectName(QStringLiteral("roadContactSend"));
        send->setIcon(roadIcon(RoadIcon::send, QColor::fromRgba(kPrimary)));
        send->setIconSize(QSize(20, 20));
        send->setToolTip(road_ui::tr(QStringLiteral("road.share_send")));
        send->setAccessibleName(send->toolTip());
        send->setCursor(Qt::PointingHandCursor);
        kit::setLook(send, Look::RoadContactSend);
        // The contact is captured by value, so each send button keeps its own copy of the contact
        // it was drawn for.
        connect(send, &QPushButton::clicked, state_, [this, contact] { state_->shareWithContact(contact); });
        h->addWidget(send);
        list_->addRow(row);
    }
}

}  // namespace korvanta
