// ProfileScreen: the signed-in driver's profile tab ("/profile"): the header (avatar, name,
// user name, short id, presence, fuel-hero rank, business mark, counters), the edit button and
// the menu leading to most other features. It rebuilds when the current user or the active
// offline region changes; its logic lives in ProfileScreenState.
#pragma once

#include "features/profile/presentation/state/profile_screen_state.h"
#include "platform/state/consumer_scope.h"
#include "platform/state/state.h"
#include "shared/widgets/state_screen.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace korvanta {

namespace kit {
class TapRow;
}

class ProfileScreen : public StateScreen<ProfileScreenState> {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "profile.title";
    explicit ProfileScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The menu rows shown now, in order.
    QList<kit::TapRow*> menuRows() const;

private:
    void render();
    QWidget* buildContent(const std::optional<AppUser>& user);
    QWidget* buildFailure();
    void push(const QString& location);

    QVBoxLayout* body_ = nullptr;
    QPointer<QWidget> shown_;
    QList<QPointer<QWidget>> menuRows_;
    ConsumerScope consumer_;  // last: unsubscribes first
};

}  // namespace korvanta
