// FuelHeroScreen: the fuel-hero tab ("/fuel-hero"): in one scrolling page the driver's points
// and weekly progress, the reward steps, the weekly mission, ready-made texts for social
// networks, promotional materials, the proof form, the proof history and the leaderboard.
// Pulling the page down reloads the dashboard, materials and history. The four providers of the
// programme's data are declared here; the logic lives in FuelHeroScreenState.
#pragma once

#include "features/fuel_hero/presentation/state/fuel_hero_screen_state.h"
#include "platform/state/consumer_scope.h"
#include "platform/state/state.h"
#include "shared/repositories/fuel_hero_repository.h"
#include "shared/widgets/state_screen.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace korvanta {

class PullToRefresh;

// Each runs one operation of the repository; created once, kept for the run, run again only
// when invalidated.
extern const FutureProvider<FuelHeroDashboard> fuelHeroDashboardProvider;
extern const FutureProvider<QList<FuelHeroProof>> fuelHeroProofHistoryProvider;
// The materials of the interface language (selectedLocaleProvider, watched).
extern const FutureProvider<QList<FuelHeroMaterial>> fuelHeroMaterialsProvider;
extern const FutureProvider<QList<FuelHeroLeaderboardEntry>> fuelHeroLeaderboardProvider;

class FuelHeroScreen : public StateScreen<FuelHeroScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "fuel_hero.title";
    explicit FuelHeroScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scroll_; }
    PullToRefresh* pullToRefresh() const { return pull_; }
    QLineEdit* urlField() const { return urlField_; }
    QPlainTextEdit* noteField() const { return noteField_; }
    QComboBox* proofTypeBox() const { return proofType_; }
    QPushButton* submitButton() const { return submit_; }

private:
    void render();
    void renderForm();
    void renderDashboard(const AsyncValue<FuelHeroDashboard>& value);
    void renderMaterials(const AsyncValue<QList<FuelHeroMaterial>>& value);
    void renderHistory(const AsyncValue<QList<FuelHeroProof>>& value);
    void renderLeaderboard(const AsyncValue<QList<FuelHeroLeaderboardEntry>>& value);
    void showShareSheet(const QString& text);
    void showMaterialPreview(const FuelHeroMaterial& material);

    QScrollArea* scroll_ = nullptr;
    PullToRefresh* pull_ = nullptr;
    QWidget* dashboard_ = nullptr;
    QWidget* materials_ = nullptr;
    QWidget* history_ = nullptr;
    QWidget* leaderboard_ = nullptr;
    QComboBox* proofType_ = nullptr;
    QLineEdit* urlField_ = nullptr;
    QPlainTextEdit* noteField_ = nullptr;
    QPushButton* submit_ = nullptr;
    QWidget* form_ = nullptr;  // holds the focus while the submit button is disabled
    ConsumerScope consumer_;  // last: unsubscribes first
};

}  // namespace korvanta
