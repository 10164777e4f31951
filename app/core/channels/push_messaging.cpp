// The push-messaging client.
#include "core/channels/push_messaging.h"

namespace korvanta {

// Every flag is sent by name, so the plug-in also receives the defaults: alert, badge and sound
// true, the rest false.
QVariantMap PushPermissionRequest::toArguments() const {
    return {
        {QStringLiteral("alert"), alert},
        {QStringLiteral("badge"), badge},
        {QStringLiteral("sound"), sound},
        {QStringLiteral("announcement"), announcement},
        {QStringLiteral("carPlay"), carPlay},
        {QStringLiteral("criticalAlert"), criticalAlert},
        {QStringLiteral("provisional"), provisional},
        {QStringLiteral("providesAppNotificationSettings"), providesAppNotificationSettings},
    };
}

// Two callers share the one messenger, one for the core channel and one for the messaging channel.
PushMessaging::PushMessaging(runtime::BinaryMessenger* messenger)
    : core_(kCoreChannelName, messenger), messaging_(kMessagingChannelName, messenger) {}

// configured_ is set only after the core call returns; if the call throws, the exception leaves
// the coroutine and the flag stays false.
Task<void> PushMessaging::initialize() {
    co_await core_.call(QStringLiteral("initializeCore"));
    configured_ = true;
}

// Only the messaging channel is used here, and configured_ is not checked first.
Task<QString> PushMessaging::requestPermission(PushPermissionRequest request) const {
    const QVariant reply =
        co_await messaging_.call(QStringLiteral("requestPermission"), request.toArguments());
    co_return PlatformCaller::stringReply(reply, QStringLiteral("requestPermission"));
}

}  // namespace korvanta
