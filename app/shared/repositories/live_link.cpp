/*
 * Turns a realtime channel's state changes into joined and lost events, and tells whether a failed
 * request's exception is a NetworkException. The loss flag is shared by every call of the one
 * handler, so that repeated errors are reported only once until the next join.
 */
#include "shared/repositories/live_link.h"

#include "platform/supabase/network_exception.h"
#include "platform/supabase/realtime_channel.h"

#include <QObject>

#include <memory>

namespace korvanta {

using platform::supabase::RealtimeChannel;

void watchLiveLink(RealtimeChannel* channel, LiveLinkCallback callback) {
    if (!channel || !callback) {
        return;
    }
    // Shared, not captured by value: the lambda is const and still needs to change the flag
    // between signals.
    auto lost = std::make_shared<bool>(false);
    // The channel is also the context object, so the connection ends when the channel is
    // destroyed.
    QObject::connect(channel, &RealtimeChannel::stateChanged, channel,
                     [callback = std::move(callback), lost](RealtimeChannel::State state) {
                         if (state == RealtimeChannel::State::Joined) {
                             *lost = false;
                             callback(LiveLinkEvent::joined);
                         } else if (state == RealtimeChannel::State::Errored && !*lost) {
                             *lost = true;
                             callback(LiveLinkEvent::lost);
                         }
                     });
}

// A null pointer, or any exception other than NetworkException, counts as a general failure.
bool isNoConnectionFailure(std::exception_ptr error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const platform::supabase::NetworkException&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace korvanta
