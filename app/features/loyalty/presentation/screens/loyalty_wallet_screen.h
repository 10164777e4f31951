// LoyaltyWalletScreen: what the wallet's two pages share: a column that starts with the camera
// scanner (a scan opens the save sheet), the driver's cards as flip cards, the dialog for a card
// entered by hand and the frame with the profile menu. Each page adds its own parts around them.
#pragma once

#include "features/loyalty/domain/loyalty_barcode_parser.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/feature_scaffold.h"

#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvanta {

class LoyaltyCardList;
class LoyaltyScannerView;

class LoyaltyWalletScreen : public QWidget {
    Q_OBJECT
public:
    ~LoyaltyWalletScreen() override;

    FeatureScaffold* frame() const { return frame_; }
    LoyaltyScannerView* scanner() const { return scanner_; }
    LoyaltyCardList* cardList() const { return list_; }

    void openAddDialog();

protected:
    LoyaltyWalletScreen(ProviderContainer& container, const QString& objectName, int scannerHeight, QWidget* parent);

    // The page's column, the scanner already in it.
    QVBoxLayout* column() const { return column_; }
    // What a scan or a typed number does: opens the save sheet while the page lives.
    const std::function<void(const LoyaltyBarcodeScan&)>& scanHandler() const { return openSheet_; }
    // Adds the cards to the column.
    void addCardList(int staggerMs, bool offersAdd);
    // Frames the column as `page`, with the app-bar actions and the floating button.
    void installFrame(FeaturePage page, const QList<QWidget*>& actions, QWidget* floatingButton = nullptr);

    ProviderContainer& container_;

private:
    FeatureScaffold* frame_ = nullptr;
    LoyaltyScannerView* scanner_ = nullptr;
    LoyaltyCardList* list_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::function<void(const LoyaltyBarcodeScan&)> openSheet_;
    TaskScope scope_;  // last: a form still loading its programmes dies first
};

}  // namespace korvanta
