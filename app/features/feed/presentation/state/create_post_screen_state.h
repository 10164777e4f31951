// CreatePostScreenState: the post form's state and logic without widgets: the fuel status,
// kind, wait, litre limit and description, the device position, and publishing. A submit is
// guarded from the first tap on (the position request it may need is awaited inside the guard,
// with a time limit), so repeated taps publish one post. The publication itself runs in a
// scope that outlives the page: closing the page does not cancel a report already on its way.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/models/app_user.h"
#include "shared/models/fuel_status.h"
#include "shared/repositories/post_repository.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace korvanta {

class CreatePostScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kDescriptionMaxLength = 1000;
    static constexpr double kMaxWaitMinutes = 300.0;
    // How long a submit waits for a position it still needs.
    static constexpr std::chrono::milliseconds kSubmitPositionTimeLimit{15000};

    explicit CreatePostScreenState(ProviderContainer& container, QObject* parent = nullptr);
    ~CreatePostScreenState() override;

    FuelStatus status = FuelStatus::available;
    FuelType fuelType = FuelType::petrol92;
    double waitMinutes = 15.0;
    std::optional<qint64> fuelLimitLiters;
    QString description;
    bool submitting = false;
    std::optional<double> latitude;
    std::optional<double> longitude;

    // The first location attempt (the page starts it once when it opens).
    void start();
    void setStatus(FuelStatus value);
    void setFuelType(FuelType value);
    // Snapped to steps of 5 within 0..300.
    void setWaitMinutes(double value);
    void setFuelLimit(std::optional<qint64> liters);
    void setDescription(const QString& text);
    void refreshLocationFromTap();
    void copyCoordinates();
    void submit();
    bool isBusy() const { return busy_; }

    // The wait as sent: rounded half away from zero.
    qint64 roundedWaitMinutes() const;
    // The location card's line: both coordinates with 5 decimals, or none.
    std::optional<QString> coordinatesLine() const;
    // Display name, avatar and bio all present and not blank.
    static bool isProfileComplete(const std::optional<AppUser>& user);
    // What goes to createPost for the given nearby-station row (may be empty).
    NewPost newPost(const QJsonObject& station) const;

signals:
    void changed();
    void noticeRequested(const QString& text, bool success, bool error);
    void profileDialogRequested();
    void closeRequested();

private:
    friend class PublishRun;
    Task<void> resolveCurrentLocation(std::optional<std::chrono::milliseconds> timeLimit);
    Task<void> runRefresh();
    Task<void> runSubmit();
    void published();
    void publishFailed(const QString& failure);

    ProviderContainer& container_;
    bool busy_ = false;
    platform::async::TaskScope locationScope_;
    platform::async::TaskScope submitScope_;  // last: destroyed first
};

// The scope publications run in: kept for the run, so a report survives its page.
extern const Provider<std::shared_ptr<platform::async::TaskScope>> postPublishingScopeProvider;

}  // namespace korvanta
