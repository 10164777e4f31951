// Plug-in on the channel "korvanta/push_messaging": push messaging.
// This desktop build carries no push-messaging project, so every method answers
// the error "not-configured"; the application then takes its own notification
// path.
#pragma once

#include "plugins/common/unavailable_service_plugin.h"

namespace korvanta::plugins {

using PushMessagingPlugin =
    NotConfiguredPlugin<runtime::channels::kPushMessaging,
                        "Push messaging is not configured on this platform">;

}  // namespace korvanta::plugins
