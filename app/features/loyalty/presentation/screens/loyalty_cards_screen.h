// LoyaltyCardsScreen: the driver's loyalty cards ("/loyalty/cards"): the camera scanner (a scan
// opens the save sheet), the cards as flip cards, and add buttons for a card entered by hand.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QWidget>

class QPushButton;

namespace korvanta {

class LoyaltyCardList;
class LoyaltyScannerView;
class FeatureScaffold;

class LoyaltyCardsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScannerHeight = 180;
    static constexpr int kCardStaggerMs = 60;

    explicit LoyaltyCardsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~LoyaltyCardsScreen() override;

    FeatureScaffold* frame() const { return frame_; }
    LoyaltyScannerView* scanner() const { return scanner_; }
    LoyaltyCardList* cardList() const { return list_; }
    QPushButton* floatingAddButton() const { return fab_; }

    void openAddDialog();

private:
    ProviderContainer& container_;
    FeatureScaffold* frame_ = nullptr;
    LoyaltyScannerView* scanner_ = nullptr;
    LoyaltyCardList* list_ = nullptr;
    QPushButton* fab_ = nullptr;
    TaskScope scope_;  // last
};

}  // namespace korvanta
