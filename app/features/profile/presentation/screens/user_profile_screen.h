// UserProfileScreen: another user's public profile ("/users/:userId"). The passed name is the
// display name shown while the profile has none. Until the profile feature is built it shows
// its title and that name in the frame of the finished page.
#pragma once

#include "platform/state/state.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace korvanta {

class UserProfileScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "profile.title";

    UserProfileScreen(ProviderContainer& container, QString userId, std::optional<QString> name = std::nullopt,
                      QWidget* parent = nullptr);

    const QString& userId() const { return userId_; }
    const std::optional<QString>& name() const { return name_; }

private:
    QString userId_;
    std::optional<QString> name_;
};

}  // namespace korvanta
