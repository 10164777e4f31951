// Base class of the platform plug-ins.
#include "plugins/common/channel_plugin.h"

namespace korvanta::plugins {

ChannelPlugin::ChannelPlugin(runtime::BinaryMessenger* messenger, const QString& channelName,
                             QObject* parent)
    : QObject(parent), channel_(messenger, channelName) {
    channel_.setMethodCallHandler(
        [this](const runtime::MethodCall& call, runtime::MethodResult result) {
            handleMethodCall(call, result);
        });
}

ChannelPlugin::~ChannelPlugin() {
    // The messenger may already be gone (the view controller destroys it before the registry).
    if (channel_.messenger() != nullptr) {
        channel_.setMethodCallHandler({});
    }
}

void ChannelPlugin::closeEventStream(const runtime::EventChannel& events,
                                     const std::shared_ptr<runtime::EventSink>& sink) const {
    if (channel_.messenger() != nullptr) {
        events.setStreamHandler({});
    }
    if (sink) {
        sink->endOfStream();
    }
}

}  // namespace korvanta::plugins
