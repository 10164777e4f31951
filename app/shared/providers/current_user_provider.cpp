#include "shared/providers/current_user_provider.h"

#include "core/backend_session.h"
#include "platform/log/app_logger.h"
#include "shared/providers/auth_state_provider.h"

#include <QJsonObject>

#include <exception>

namespace korvanta {

using platform::state::AsyncValue;
using platform::state::Ref;
using platform::supabase::AuthState;

CurrentUserNotifier::CurrentUserNotifier(Ref ref)
    : StateNotifier(CurrentUserState::loading()), ref_(std::move(ref)) {
    ref_.listen(authStateProvider,
                [this](const AsyncValue<AuthState>& value) { onAuthState(value); });
    if (!session().isSignedIn()) {
        setState(CurrentUserState::data(std::nullopt));
    } else {
        scope_.launch(loadUser());
    }
}

CurrentUserNotifier::~CurrentUserNotifier() {
    *alive_ = false;
}

void CurrentUserNotifier::onAuthState(const AsyncValue<AuthState>& value) {
    if (value.kind() != AsyncValue<AuthState>::Kind::Data) {
        return;
    }
    const AuthState* state = value.valueOrNull();
    // An event that still carries a session the client has already dropped (it was queued
    // before a sign-out) counts as the sign-out it was overtaken by.
    if (!state || !state->session || !session().isSignedIn()) {
        signedOut();
        return;
    }
    // Sign-in, token refresh, user update and the first event alike reload the row.
    scope_.launch(loadUser());
}

BackendSession CurrentUserNotifier::session() const {
    return ref_.read(backendSessionProvider);
}

void CurrentUserNotifier::signedOut() {
    ++generation_;  // a load still running is now stale
    setState(CurrentUserState::data(std::nullopt));
}

Task<void> CurrentUserNotifier::loadUser() {
    const std::shared_ptr<bool> alive = alive_;
    const quint64 generation = ++generation_;
    setState(CurrentUserState::loading());
    try {
        const BackendSession backend = session();
        const QString userId = backend.requireUserId(QStringLiteral("User not authenticated"));
        const platform::supabase::PostgrestResponse response =
            co_await backend.client()
                .from(QStringLiteral("users"))
                .select(QStringLiteral("*"))
                .eq(QStringLiteral("id"), userId)
                .maybeSingle()
                .execute();
        if (!*alive || generation != generation_) {
            co_return;
        }
        // The session may have changed while the row was on its way: a sign-out clears the
        // user now (its event will say the same), another user's sign-in brings its own load.
        const std::optional<platform::supabase::User> current = session().currentUser();
        if (!current) {
            signedOut();
            co_return;
        }
        if (current->id != userId) {
            co_return;
        }
        const std::optional<QJsonObject> row = response.maybeObject();
        setState(CurrentUserState::data(row ? std::optional<AppUser>(AppUser::fromJson(*row))
                                            : std::nullopt));
    } catch (...) {
        if (!*alive || generation != generation_) {
            co_return;
        }
        const std::exception_ptr error = std::current_exception();
        AppLogger::error(QStringLiteral("Failed to load the current user"), error);
        setState(CurrentUserState::error(error));
    }
}

const platform::state::StateNotifierProvider<CurrentUserNotifier> currentUserProvider(
    [](Ref& ref) { return std::make_unique<CurrentUserNotifier>(ref); });

}  // namespace korvanta
