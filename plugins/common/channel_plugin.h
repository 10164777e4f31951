// Base class of the platform plug-ins: an object that owns one method channel and answers its
// calls for as long as it lives.
#pragma once

#include "runtime/binary_messenger.h"
#include "runtime/event_channel.h"
#include "runtime/method_channel.h"
#include "runtime/plugin_channels.h"

#include <QObject>
#include <QString>

#include <memory>

namespace korvanta::plugins {

class ChannelPlugin : public QObject {
    Q_OBJECT
public:
    // Installs the handler at once; calls are delivered on later turns of the event loop, so
    // the derived class is complete before the first one arrives.
    ChannelPlugin(runtime::BinaryMessenger* messenger, const QString& channelName,
                  QObject* parent = nullptr);
    // Removes the handler (when the messenger still exists), so no call reaches a dead object.
    ~ChannelPlugin() override;

    const runtime::MethodChannel& channel() const { return channel_; }

protected:
    // For a plug-in that also serves an event stream, first thing in its destructor: removes
    // `events`' handler (when the messenger still exists) and ends the stream of a listener
    // still attached, so no listen reaches a dead object and the listener learns the end.
    void closeEventStream(const runtime::EventChannel& events,
                          const std::shared_ptr<runtime::EventSink>& sink) const;

    virtual void handleMethodCall(const runtime::MethodCall& call,
                                  const runtime::MethodResult& result) = 0;

private:
    runtime::MethodChannel channel_;
};

}  // namespace korvanta::plugins
