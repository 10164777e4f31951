/*
 * Builds one column of road results. begin clears the column and lays down the head for one state
 * of the list, then returns whether the caller should go on adding cards. Progress and failure
 * stop there; stale rows get a status line first; a zero count gets an empty card filled by the
 * caller; otherwise a count caption comes before cards that addCard fades in one after another.
 */
#include "features/road/presentation/widgets/road_results_list.h"

#include "features/road/presentation/widgets/road_widgets.h"
#include "shared/widgets/flow_layout.h"

#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

using namespace road_ui;

RoadResultsList::RoadResultsList(const QString& name, const QString& countKey, std::function<void()> retry,
                                 QWidget* parent)
    : RefillColumn(10, parent), name_(name), countKey_(countKey), retry_(std::move(retry)) {
    setObjectName(name);
}

// Two questions are equal only when all the listed query fields, chain and text match; a RoadQuery
// field not named here never makes them differ.
bool RoadListQuestion::operator==(const RoadListQuestion& other) const {
    return query.lat == other.query.lat && query.lng == other.query.lng && query.types == other.query.types &&
           query.radiusKm == other.query.radiusKm && query.sameDayParts == other.query.sameDayParts &&
           query.highwayId == other.query.highwayId && query.source == other.query.source && chain == other.chain &&
           text == other.text;
}

bool RoadResultsList::begin(ListFace face, std::exception_ptr error, const EmptyFill& fillEmpty, qsizetype count) {
    clear();
    switch (face) {
    case ListFace::progress:
        addRow(progressRow(this));
        return false;
    case ListFace::failure:
        addRow(resultsErrorCard(name_, std::move(error), retry_, this));
        return false;
    case ListFace::staleRows: {
        const kit::StatusLine stale = buildStaleListLine(this, name_ + QStringLiteral("Stale"));
        stale.text->setText(staleListText(std::move(error)));
        stale.holder->show();
        addRow(stale.holder);
        break;
    }
    case ListFace::rows:
        break;
    }
    // Also reached after a stale line: with a count of 0 the empty card is added below it and
    // begin answers false.
    if (count == 0) {
        QVBoxLayout* content = nullptr;
        QFrame* emptyCard = card(&content, this);
        emptyCard->setObjectName(name_ + QStringLiteral("Empty"));
        fillEmpty(content, emptyCard);
        addRow(emptyCard);
        return false;
    }
    auto* caption = resultsCaption(countKey_, count, this);
    caption->setObjectName(name_ + QStringLiteral("Count"));
    addRow(caption);
    return true;
}

void RoadResultsList::addCard(QWidget* card, qsizetype index) {
    // Each card's fade-in is delayed 30 ms more than the previous one: the card at index 9 starts
    // after 270 ms.
    addRow(new FadeSlideIn(card, static_cast<int>(30 * index)));
}

void RoadResultsList::addWaysOut(QVBoxLayout* content, QFrame* card, const QList<WayOut>& ways) {
    auto* buttons = new FlowLayout(nullptr, 8);
    for (const WayOut& way : ways) {
        QPushButton* button = outlinedButton(way.icon, road_ui::tr(way.labelKey), card);
        button->setObjectName(way.objectName);
        // The card is the connection's context, so the action is never run after the card is
        // destroyed.
        connect(button, &QPushButton::clicked, card, way.action);
        buttons->addWidget(button);
    }
    content->addLayout(buttons);
}

}  // namespace korvanta
