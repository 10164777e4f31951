// UserProfileScreen: a driver's public profile ("/users/:userId", optional query "name" — the
// display name the caller already knows, shown when the profile has none): the header with
// avatar, name, rank and tags, the counters, the bio, the write button that opens a direct
// chat room, and a way to the chat list. Its logic lives in UserProfileScreenState.
#pragma once

#include "features/profile/presentation/state/user_profile_screen_state.h"
#include "platform/state/consumer_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include <QPushButton>
class QVBoxLayout;

namespace korvanta {

class UserProfileScreen : public StateScreen<UserProfileScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "profile.title";

    UserProfileScreen(ProviderContainer& container, QString userId, std::optional<QString> name = std::nullopt,
                      QWidget* parent = nullptr);

    const QString& userId() const { return state_->userId(); }
    const std::optional<QString>& name() const { return state_->name(); }
    QPushButton* writeButton() const { return qobject_cast<QPushButton*>(writeButton_.data()); }

private:
    void render();
    QWidget* buildContent(const std::optional<AppUser>& user);
    void navigate(const QString& location);

    QVBoxLayout* body_ = nullptr;
    QPointer<QWidget> shown_;
    QPointer<QWidget> writeButton_;
    ConsumerScope consumer_;  // last: unsubscribes first
};

}  // namespace korvanta
