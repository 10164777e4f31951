// authStateProvider: the backend's auth-state events as an asynchronous value (loading until
// the first event, then the latest event with its session, or none when signed out).
#pragma once

#include "platform/state/stream_provider.h"
#include "platform/supabase/session.h"

namespace korvanta {

extern const platform::state::StreamProvider<platform::supabase::AuthState> authStateProvider;

}  // namespace korvanta
