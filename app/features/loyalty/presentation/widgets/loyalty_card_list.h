// LoyaltyCardList: the signed-in driver's cards as both loyalty screens show them, from
// userLoyaltyCardsProvider: a progress indicator while loading, the error text, the empty text
// (with an add button where the screen offers one) or one flip card per card, newest first,
// fading in one after another.
#pragma once

#include "platform/state/state.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QVBoxLayout;

namespace korvanta {

class LoyaltyFlipCard;

class LoyaltyCardList : public QWidget {
    Q_OBJECT
public:
    // `staggerMs`: the delay between two cards' entrances. `offersAdd`: an add button under the
    // empty text and under the cards.
    LoyaltyCardList(ProviderContainer& container, int staggerMs, bool offersAdd, QWidget* parent = nullptr);
    ~LoyaltyCardList() override;

    QList<LoyaltyFlipCard*> cards() const;
    // The text shown instead of cards (loading: empty), or empty while cards show.
    QString statusText() const;
    QPushButton* addButton() const { return addButton_; }

signals:
    void addRequested();

private:
    void render();
    void clear();

    int staggerMs_;
    bool offersAdd_;
    QVBoxLayout* layout_;
    QPointer<QPushButton> addButton_;
    QString statusText_;
    ConsumerScope consumer_;
};

}  // namespace korvanta
