// The card of one parts store: chain tile, name and distance, chain and address, rating and
// same-day badges, hours and phone, and the actions (the chain's parts search for the page's
// text, navigation, the map, a call).
#pragma once

#include "features/road/domain/parts_store.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QFrame>

#include <functional>

class QPushButton;

namespace korvanta {

class PartsStoreCard : public QFrame {
    Q_OBJECT
public:
    PartsStoreCard(ProviderContainer& container, PartsStore store, QString searchText, std::function<void()> onNavigate,
                   std::function<void()> onShowOnMap, QWidget* parent = nullptr);
    ~PartsStoreCard() override;

    const PartsStore& store() const { return store_; }
    QPushButton* actionButton(const QString& labelKey) const;

private:
    ProviderContainer& container_;
    PartsStore store_;
    TaskScope scope_;  // last: link openings die with the card
};

}  // namespace korvanta
