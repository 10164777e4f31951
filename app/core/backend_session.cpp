/*
 * Wraps a possibly-null backend client so that callers fail with one exception when there is none,
 * and reads the signed-in user and id through the client's auth.
 */
#include "core/backend_session.h"

#include "core/service_providers.h"
#include "platform/core/exception.h"
#include "platform/supabase/supabase_client.h"

namespace korvanta {

platform::supabase::SupabaseClient& BackendSession::client() const {
    if (client_ == nullptr) {
        throwSupabaseNotInitialized();
    }
    return *client_;
}

const BackendSession& BackendSession::required() const {
    client();
    return *this;
}

std::optional<platform::supabase::User> BackendSession::currentUser() const {
    if (client_ == nullptr) {
        return std::nullopt;
    }
    return client_->auth().currentUser();
}

std::optional<QString> BackendSession::userId() const {
    const auto user = currentUser();
    // An empty id counts as no user, so requireUserId() throws for it too.
    if (!user || user->id.isEmpty()) {
        return std::nullopt;
    }
    return user->id;
}

QString BackendSession::requireUserId(const QString& noUserText) const {
    if (std::optional<QString> id = userId()) {
        return *id;
    }
    throw Exception(noUserText);
}

// The client, or null while there is none (the provider's own failure is the "no client" case).
const platform::state::Provider<BackendSession> backendSessionProvider([](platform::state::Ref& ref) {
    // Any failure while watching the client provider, such as the not-initialized throw before
    // start-up, gives a session without a client.
    try {
        return BackendSession(ref.watch(supabaseClientProvider));
    } catch (...) {
        return BackendSession();
    }
});

}  // namespace korvanta
