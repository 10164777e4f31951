// LoyaltyHubScreen: the loyalty-card hub ("/loyalty"): the camera scanner and the manual number
// field (either opens the save sheet), the driver's cards as flip cards, and an app-bar action
// for a card entered by hand.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class LoyaltyCardList;
class LoyaltyManualBarcodeField;
class LoyaltyScannerView;
class FeatureScaffold;

class LoyaltyHubScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScannerHeight = 220;
    static constexpr int kCardStaggerMs = 70;

    explicit LoyaltyHubScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~LoyaltyHubScreen() override;

    FeatureScaffold* frame() const { return frame_; }
    LoyaltyScannerView* scanner() const { return scanner_; }
    LoyaltyManualBarcodeField* manualField() const { return manual_; }
    LoyaltyCardList* cardList() const { return list_; }

    void openAddDialog();

private:
    ProviderContainer& container_;
    FeatureScaffold* frame_ = nullptr;
    LoyaltyScannerView* scanner_ = nullptr;
    LoyaltyManualBarcodeField* manual_ = nullptr;
    LoyaltyCardList* list_ = nullptr;
    TaskScope scope_;  // last: a form still loading its programmes dies first
};

}  // namespace korvanta
