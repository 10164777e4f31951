// BackendSession: what a repository needs of the backend — the client, and the signed-in user's
// id — with the one failure for "no backend". A small value: a repository keeps a copy, and a
// session made from a null client fails each call instead of the repository checking.
#pragma once

#include "platform/state/provider.h"
#include "platform/supabase/supabase_client.h"

#include <QPointer>
#include <QString>

#include <optional>


namespace korvanta {

class BackendSession {
public:
    // Implicit: a repository made with a client pointer (or nullptr, in tests) gets its session.
    BackendSession(platform::supabase::SupabaseClient* client = nullptr) noexcept : client_(client) {}

    bool hasClient() const noexcept { return !client_.isNull(); }
    platform::supabase::SupabaseClient* clientOrNull() const noexcept { return client_.data(); }
    // The client; Exception("Supabase is not initialized") without one.
    platform::supabase::SupabaseClient& client() const;
    // The session itself after the same check: for providers whose repository needs a client
    // from the start.
    const BackendSession& required() const;

    // The user of the current session; none without a client or a signed-in user.
    std::optional<platform::supabase::User> currentUser() const;
    bool isSignedIn() const { return currentUser().has_value(); }
    // The signed-in user's id; none without a client or a signed-in user.
    std::optional<QString> userId() const;
    // The id, or Exception(`noUserText`) when nobody is signed in or there is no client.
    QString requireUserId(const QString& noUserText = QStringLiteral("No authenticated user")) const;

private:
    // Guarded: a repository that outlives the client sees none.
    QPointer<platform::supabase::SupabaseClient> client_;
};

// The session over the container's backend client: a session without a client while there is
// none (start-up has not made it, or a test container without one). Never fails itself.
extern const platform::state::Provider<BackendSession> backendSessionProvider;

}  // namespace korvanta
