// currentUserProvider: the signed-in user's profile row ("users"), reloaded on every auth-state
// event that carries a session and on request (loadUser), cleared at once on sign-out. Kept
// alive for the whole run.
#pragma once

#include "core/backend_session.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/async_value.h"
#include "platform/state/ref.h"
#include "platform/state/state_notifier.h"
#include "platform/state/state_notifier_provider.h"
#include "platform/supabase/session.h"
#include "shared/models/app_user.h"

#include <QtGlobal>

#include <memory>
#include <optional>

namespace korvanta {

using CurrentUserState = platform::state::AsyncValue<std::optional<AppUser>>;

class CurrentUserNotifier : public platform::state::StateNotifier<CurrentUserState> {
public:
    // Starts loading: listens to later auth-state events, then answers no user at once when
    // signed out, else loads the row.
    explicit CurrentUserNotifier(platform::state::Ref ref);
    ~CurrentUserNotifier() override;

    // Reloads the row: loading (with no previous value, so readers see no user meanwhile),
    // then data (the user, or none without a row) or error. Never fails. A load overtaken by
    // a later load or by a sign-out publishes nothing, so an old answer never brings back a
    // user who has signed out.
    Task<void> loadUser();

private:
    void onAuthState(const platform::state::AsyncValue<platform::supabase::AuthState>& value);
    void signedOut();
    // The container's backend session, read afresh (the client may come after us).
    BackendSession session() const;

    platform::state::Ref ref_;
    // Grows with every load and every sign-out; a load publishes only while it is the latest.
    quint64 generation_ = 0;
    // Cleared by the destructor, so a load awaited by someone else stops once we are gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TaskScope scope_;  // last: destroyed first
};

extern const platform::state::StateNotifierProvider<CurrentUserNotifier> currentUserProvider;

}  // namespace korvanta
