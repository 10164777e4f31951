// What a live channel tells its owner about its link to the backend: it joined (the first time
// and again after every reconnect, for example after the backend was restarted) or it lost its
// join (the socket dropped, or a join failed or timed out). A screen that keeps a channel uses
// it to say "no connection" while the link is down and to fetch what it missed once it is back:
// events sent while a channel was away are not delivered later.
#pragma once

#include <exception>
#include <functional>

namespace korvanta {

namespace platform::supabase {
class RealtimeChannel;
}  // namespace platform::supabase

enum class LiveLinkEvent { joined, lost };
using LiveLinkCallback = std::function<void(LiveLinkEvent event)>;

// Reports `channel`'s joins and losses to `callback` for as long as the channel exists. A loss
// is reported once until the next join.
void watchLiveLink(platform::supabase::RealtimeChannel* channel, LiveLinkCallback callback);

// Whether a failed request got no answer from the backend at all (no connection, time-out):
// the screens then say that there is no connection instead of a general error.
bool isNoConnectionFailure(std::exception_ptr error);

}  // namespace korvanta
