/*
 * Builds the vehicle hub page. render() runs again whenever userVehiclesProvider changes and
 * rebuilds the list: one fading card per vehicle, or an empty, error or loading line, plus an add
 * button. The add button opens at most one dialog. Save disables itself and launches saveVehicle
 * in scope_, which writes through the OBD repository and invalidates the provider so the list
 * refreshes. finishSave then closes the dialog or re-enables Save. lastReceived_ keeps the last
 * successful list so a save can decide whether the new vehicle is primary.
 */
#include "features/vehicle/presentation/screens/vehicle_hub_screen.h"

#include "core/theme/app_theme.h"
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "features/obd/data/obd_repository.h"
#include "features/obd/presentation/providers/obd_providers.h"
#include "features/obd/presentation/widgets/obd_ui.h"
#include "platform/log/app_logger.h"
#include "shared/widgets/fade_slide_in.h"
#include "shared/widgets/feature_scaffold.h"
#include "shared/widgets/glass_card.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_clearing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace korvanta {

namespace {

// Card i starts entering after i × 50 ms, and each entrance lasts 300 ms: the third card (index 2)
// starts at 100 ms.
constexpr int kCardStaggerMs = 50;
constexpr int kCardEntranceMs = 300;

// Returns a new, unparented GlassCardV2 wrapping the row; the caller's layout takes ownership.
QWidget* vehicleCard(const UserVehicle& vehicle) {
    const ThemeData t = AppTheme::darkTheme();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("vehicleIcon"));
    icon->setPixmap(obdIcon(ObdIcon::car, Qt::white).pixmap(QSize(28, 28), row->devicePixelRatioF()));
    kit::setLook(icon, Look::Transparent);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeObdLabel(vehicle.displayName(), QStringLiteral("vehicleName"), 16, Qt::white, true));
    // The odometer line appears only when a reading is present.
    if (vehicle.odometerKm) {
        texts->addWidget(makeObdLabel(QString::number(*vehicle.odometerKm) + QStringLiteral(" км"),
                                      QStringLiteral("vehicleOdometer"), 13, t.secondaryText));
    }
    layout->addLayout(texts, 1);
    if (vehicle.isPrimary) {
        auto* chip = new QLabel(obdText(QStringLiteral("vehicle.primary")));
        chip->setObjectName(QStringLiteral("vehiclePrimaryChip"));
        chip->setTextFormat(Qt::PlainText);
        kit::setLook(chip, Look::AccentPill);
        layout->addWidget(chip, 0, Qt::AlignVCenter);
    }
    auto* card = new GlassCardV2(row, QMargins(16, 12, 16, 12));
    card->setObjectName(QStringLiteral("vehicleCard"));
    return card;
}

// Closes the dialog after a save; a refused save leaves it open for another try.
Task<void> finishSave(QPointer<LoyaltyOverlay> dialog, QPointer<QPushButton> save, Task<bool> saving) {
    // The QPointers become null if the dialog or button is deleted while the save runs, so neither
    // is touched after deletion.
    const bool saved = co_await std::move(saving);
    if (saved) {
        if (dialog) dialog->close();
    } else if (save) {
        save->setEnabled(true);
    }
}

// Adds a label above a field; the label's object name is the field's plus "Label", e.g.
// "vehicleMakeLabel". Input is capped at 80 characters.
QLineEdit* addField(QVBoxLayout* layout, const QString& labelKey, const QString& objectName) {
    layout->addWidget(makeObdLabel(obdText(labelKey), objectName + QStringLiteral("Label"), 13,
                                   AppTheme::darkTheme().secondaryText));
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setMaxLength(80);
    field->setAccessibleName(obdText(labelKey));
    layout->addWidget(field);
    return field;
}

}  // namespace

VehicleHubScreen::VehicleHubScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), consumer_(container, this, &VehicleHubScreen::render) {
    setObjectName(QStringLiteral("VehicleHubScreen"));
    auto* body = new QWidget;
    list_ = new QVBoxLayout(body);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(12);
    frame_ = installProfileMenuFrame(this, new FeatureScaffold(FeaturePage::vehicleHub, body));
    // First render happens at once; later ones come from consumer_ when the watched provider
    // changes.
    render();
}

VehicleHubScreen::~VehicleHubScreen() {
    // Deletes a dialog that is still open; the QPointer is null if it is already gone.
    if (dialog_) delete dialog_.data();
}

void VehicleHubScreen::render() {
    const auto value = consumer_.watch(userVehiclesProvider);
    // Widgets from the previous render are removed before the new ones are added, so renders do
    // not pile up.
    clearLayoutLater(list_);
    const ThemeData t = AppTheme::darkTheme();
    value.when(
        [&](const QList<UserVehicle>& vehicles) {
            // Only a received list updates lastReceived_; the error and loading branches keep the
            // previous value.
            lastReceived_ = vehicles;
            if (vehicles.isEmpty()) {
                list_->addWidget(new FadeSlideIn(makeObdLabel(obdText(QStringLiteral("vehicle.empty")), QStringLiteral("vehicleEmpty"),
                                                              14, t.secondaryText)));
            }
            int index = 0;
            for (const UserVehicle& vehicle : vehicles) {
                list_->addWidget(new FadeSlideIn(vehicleCard(vehicle), index * kCardStaggerMs, 16, kCardEntranceMs));
                ++index;
            }
            auto* add = makeObdButton(QStringLiteral("vehicle.add"), ObdIcon::plus, true, QStringLiteral("vehicleAdd"));
            connect(add, &QPushButton::clicked, this, &VehicleHubScreen::showAddVehicle);
            list_->addWidget(add);
        },
        [&](std::exception_ptr error) { list_->addWidget(makeObdErrorLabel(error, QStringLiteral("vehicleError"))); },
        [&] { list_->addWidget(makeObdLoadingBar(QStringLiteral("vehicleLoading")), 0, Qt::AlignHCenter); });
    // The stretch keeps the items packed at the top.
    list_->addStretch();
}

Task<bool> VehicleHubScreen::saveVehicle(ProviderContainer* container, QString make, QString model, QString yearText,
                                         std::optional<QList<UserVehicle>> lastReceived) {
    bool ok = false;
    // "  2019 " parses to 2019. Text like "20x9", or an empty field, gives no year and the vehicle
    // is saved without one.
    const int parsed = yearText.trimmed().toInt(&ok, 10);
    const std::optional<int> year = ok ? std::optional<int>(parsed) : std::nullopt;
    // Only a list actually received and empty makes the new vehicle the primary one: a list
    // that failed or has not arrived says nothing about an existing primary vehicle.
    const bool isPrimary = lastReceived && lastReceived->isEmpty();
    try {
        const auto repository = container->read(obdRepositoryProvider);
        co_await repository->addVehicle(isPrimary, make.trimmed(), model.trimmed(), year);
    } catch (...) {
        AppLogger::error(QStringLiteral("Adding a vehicle failed"), std::current_exception());
        co_return false;
    }
    // Invalidating re-fetches the list, which makes render() show the new vehicle.
    container->invalidate(userVehiclesProvider);
    co_return true;
}

void VehicleHubScreen::showAddVehicle() {
    // A second click while the dialog is open does nothing.
    if (dialog_) return;
    auto* panel = makeLoyaltyPanel(obdText(QStringLiteral("vehicle.add")), LoyaltyOverlay::Placement::dialog);
    panel->setObjectName(QStringLiteral("vehicleAddPanel"));
    kit::setLook(panel, Look::FormPanelDialogWithFields);
    auto* layout = static_cast<QVBoxLayout*>(panel->layout());
    QLineEdit* make = addField(layout, QStringLiteral("vehicle.make"), QStringLiteral("vehicleMake"));
    QLineEdit* model = addField(layout, QStringLiteral("vehicle.model"), QStringLiteral("vehicleModel"));
    QLineEdit* year = addField(layout, QStringLiteral("vehicle.year"), QStringLiteral("vehicleYear"));
    year->setInputMethodHints(Qt::ImhDigitsOnly);
    // Nine digits still fit in an int, so toInt cannot overflow.
    year->setMaxLength(9);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(obdText(QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("vehicleCancel"));
    styleObdButton(cancel, false);
    auto* save = new QPushButton(obdText(QStringLiteral("common.save")));
    save->setObjectName(QStringLiteral("vehicleSave"));
    save->setDefault(true);
    styleObdButton(save, true);
    actions->addWidget(cancel);
    actions->addWidget(save);
    layout->addSpacing(6);
    layout->addLayout(actions);

    dialog_ = new LoyaltyOverlay(this, panel, LoyaltyOverlay::Placement::dialog);
    dialog_->setObjectName(QStringLiteral("vehicleAddDialog"));
    make->setFocus();
    const QPointer<LoyaltyOverlay> dialog = dialog_;
    // The dialog is the connection's context, so the connection ends when the dialog is destroyed.
    connect(cancel, &QPushButton::clicked, dialog_, [dialog] {
        if (dialog) dialog->close(true);
    });
    connect(save, &QPushButton::clicked, this, [this, dialog, make, model, year, save] {
        // Ignores clicks while a save is running, because the button stays disabled until
        // finishSave re-enables it.
        if (!dialog || !save->isEnabled()) return;
        save->setEnabled(false);
        // lastReceived_ is captured at click time, so a list that arrives during the save does not
        // change the primary decision.
        scope_.launch(finishSave(dialog, save, saveVehicle(&container_, make->text(), model->text(), year->text(), lastReceived_)));
    });
}

}  // namespace korvanta
