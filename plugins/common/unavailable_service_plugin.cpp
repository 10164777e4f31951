// The plug-ins for services this desktop build cannot offer.
#include "plugins/common/unavailable_service_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

// The answer kind and its text are fixed here, and every later call reuses them.
UnavailableServicePlugin::UnavailableServicePlugin(runtime::BinaryMessenger* messenger,
                                                   const QString& channelName, Answer answer,
                                                   const QString& text, QObject* parent)
    : ChannelPlugin(messenger, channelName, parent), answer_(answer), text_(text) {}

void UnavailableServicePlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                                                const runtime::MethodResult& result) {
    // The call is ignored. Every method gets the same error, with text_ as the display name for
    // Unavailable and as the whole message for NotConfigured.
    switch (answer_) {
    case Answer::Unavailable:
        replyUnavailable(result, text_);
        return;
    case Answer::NotConfigured:
        replyNotConfigured(result, text_);
        return;
    }
}

}  // namespace korvanta::plugins
