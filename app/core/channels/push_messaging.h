// PushMessaging: the push-messaging client (Firebase core on "korvanta/firebase_core", push
// messaging on "korvanta/push_messaging"). This desktop build carries no push-messaging
// project, so the plug-ins answer every call with PlatformException("not-configured"):
// initialize() throws it, isConfigured() stays false, and start-up takes the system
// notification path (DevicePermissions) instead.
#pragma once

#include "core/channels/platform_client.h"

namespace korvanta {

// What a notification permission request asks for.
struct PushPermissionRequest {
    bool alert = true;
    bool badge = true;
    bool sound = true;
    bool announcement = false;
    bool carPlay = false;
    bool criticalAlert = false;
    bool provisional = false;
    bool providesAppNotificationSettings = false;

    QVariantMap toArguments() const;
};

class PushMessaging {
public:
    static constexpr const auto& kCoreChannelName = runtime::channels::kFirebaseCore;
    static constexpr const auto& kMessagingChannelName = runtime::channels::kPushMessaging;

    // A null messenger means the runtime's messenger, read at every call.
    explicit PushMessaging(runtime::BinaryMessenger* messenger = nullptr);

    // Initialises the client with the platform's default configuration; throws the plug-in's
    // failure ("not-configured" on this desktop). The client must outlive the task.
    Task<void> initialize();
    // True once initialize() has succeeded.
    bool isConfigured() const { return configured_; }
    // Asks for notification permission; answers the authorisation status text the plug-in
    // reports ("authorized", "denied", "notDetermined", "provisional").
    Task<QString> requestPermission(PushPermissionRequest request = {}) const;

private:
    PlatformCaller core_;
    PlatformCaller messaging_;
    bool configured_ = false;
};

}  // namespace korvanta
