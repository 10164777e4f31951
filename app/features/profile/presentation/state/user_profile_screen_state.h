// UserProfileScreenState: the logic of a driver's public profile ("/users/:userId") without
// widgets: the values the page shows for the loaded row (or for none), whether it is the
// signed-in driver's own profile, and Write, which opens the direct chat room with the driver
// and asks the page to move there (or to show why it could not).
#pragma once

#include "features/profile/presentation/state/profile_facts.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/models/app_user.h"

#include <QObject>
#include <QString>

#include <optional>

namespace korvanta {

// The profile of a user id, read once per run (UserRepository::getUserById; none without a
// users row). Members stay for the rest of the run.
extern const platform::state::FutureProviderFamily<std::optional<AppUser>, QString> userProfileByIdProvider;

struct PublicProfileValues : ProfileFacts {
    QString name;
    bool systemDemo = false;
    std::optional<QString> bio;  // only when it has a character other than white space
};

class UserProfileScreenState : public QObject {
    Q_OBJECT
public:
    UserProfileScreenState(ProviderContainer& container, QString userId, std::optional<QString> name,
                           QObject* parent = nullptr);
    ~UserProfileScreenState() override;

    const QString& userId() const { return userId_; }
    const std::optional<QString>& name() const { return name_; }
    bool writing = false;

    // Whether the signed-in driver is the one shown.
    bool isOwnProfile() const;
    PublicProfileValues values(const std::optional<AppUser>& user) const;
    // Opens the direct room and asks to move there. Ignored for the own profile and while one
    // opening runs.
    void write();

    // The notice for a failed opening: "chat.error_invalid_target_user" when the text names
    // invalid_target_user in any case, else "chat.send_failed" + ": " + the text.
    static QString writeErrorText(const QString& failure);

signals:
    void changed();
    void navigateRequested(const QString& location);
    void noticeRequested(const QString& text);

private:
    Task<void> runWrite(QString userId);

    ProviderContainer& container_;
    QString userId_;
    std::optional<QString> name_;
    TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
