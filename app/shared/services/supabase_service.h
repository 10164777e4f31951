// SupabaseService: the application's one view of the backend session. Static calls over the
// container the composition root registered (its supabaseClientProvider); it keeps no state of
// its own, so every call looks at the client afresh (start-up may have ended before the client
// was made).
#pragma once

#include "platform/state/provider_container.h"
#include "platform/state/stream.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/session.h"
#include "platform/supabase/supabase_client.h"

#include <QString>

#include <optional>

namespace korvanta {

class SupabaseService {
public:
    SupabaseService() = delete;

    // The container whose client the calls use; null (the start) means "no client". The
    // composition root registers its container and removes it before the container goes.
    static void setContainer(platform::state::ProviderContainer* container) noexcept;
    static platform::state::ProviderContainer* container() noexcept;

    // The initialised client; throws Exception("Supabase is not initialized") without one.
    static platform::supabase::SupabaseClient& client();
    // The client's auth client; the same failure without a client.
    static platform::supabase::AuthClient& auth();
    // The user of the current session; none when signed out or without a client.
    static std::optional<platform::supabase::User> currentUser();
    // The id of currentUser(); throws Exception("User not authenticated") when there is none.
    static QString currentUserId();
    static bool isAuthenticated();
    // Auth-state events: a new listener first gets the latest event, then every later one.
    // Without a client the stream ends at once.
    static platform::state::Stream<platform::supabase::AuthState> authStateChanges();

private:
    // The initialised client or null; never throws.
    static platform::supabase::SupabaseClient* safeClient() noexcept;
};

}  // namespace korvanta
