/*
 * Exposes the backend's auth-state change stream to the providers as an asynchronous stream value.
 */
#include "shared/providers/auth_state_provider.h"

#include "shared/services/supabase_service.h"

namespace korvanta {

const platform::state::StreamProvider<platform::supabase::AuthState> authStateProvider(
    [](platform::state::Ref&) { return SupabaseService::authStateChanges(); });

}  // namespace korvanta
