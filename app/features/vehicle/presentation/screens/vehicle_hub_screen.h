// VehicleHubScreen: the driver's vehicles ("/vehicle"), the primary one first, and a dialog to
// add one. The first vehicle saved becomes the primary one; later ones never do.
#pragma once

#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "features/obd/domain/obd_models.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace korvanta {

class LoyaltyOverlay;
class FeatureScaffold;

class VehicleHubScreen : public QWidget {
    Q_OBJECT
public:
    explicit VehicleHubScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~VehicleHubScreen() override;

    FeatureScaffold* frame() const { return frame_; }
    // The add dialog, while it is open.
    LoyaltyOverlay* addDialog() const { return dialog_; }

    // What the dialog's save does: make and model trimmed, the year read as a decimal number
    // (none when it is not one), primary only when the last list received is empty; then the
    // vehicle list reloads. Answers false when the backend refused (the failure is logged).
    static Task<bool> saveVehicle(ProviderContainer* container, QString make, QString model, QString yearText,
                                  std::optional<QList<UserVehicle>> lastReceived);

private:
    void render();
    void showAddVehicle();

    ProviderContainer& container_;
    QVBoxLayout* list_ = nullptr;
    FeatureScaffold* frame_ = nullptr;
    QPointer<LoyaltyOverlay> dialog_;
    std::optional<QList<UserVehicle>> lastReceived_;
    ConsumerScope consumer_;
    TaskScope scope_;  // last: a running save dies first
};

}  // namespace korvanta
