// OfflineMapsScreen: the offline region packs page ("/settings/offline-maps"): every region of
// the catalogue with a search, each row downloading its pack (a spinner while it runs), making
// a downloaded pack the active one (a tap opens the map there) or deleting it after a
// confirmation. Logic in OfflineMapsScreenState; the page watches the downloaded packs and
// the active id and redraws on every change.
#pragma once

#include "features/settings/presentation/state/offline_maps_screen_state.h"
#include "platform/async/task_scope.h"
#include "platform/state/consumer_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/state_screen.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace korvanta {

class OfflineMapsScreen : public StateScreen<OfflineMapsScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "settings.offline_maps_page_title";
    explicit OfflineMapsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~OfflineMapsScreen() override;

    QLineEdit* searchField() const { return search_; }
    QLabel* countLabel() const { return count_; }
    // The row of a region, for tests (object name "offlineRegionCard", property "regionId").
    QWidget* cardFor(const QString& regionId) const;
    // The open delete confirmation, if any.
    QWidget* confirmation() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void showDeleteConfirmation(const QString& regionId, const QString& cityName);
    Task<void> confirmDelete(QString regionId, ConfirmFace face);

    ProviderContainer& container_;
    QLineEdit* search_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    ConsumerScope consumer_;
    TaskScope questions_;  // last: an open question goes first
};

}  // namespace korvanta
