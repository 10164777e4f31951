// Plug-in on the channel "korvanta/location": device location.
// Linux offers no such service to this program yet, so every method answers the error
// "unavailable" and the application's fallbacks run.
#pragma once

#include "plugins/common/channel_plugin.h"
#include "runtime/plugin_registry.h"

namespace korvanta::plugins {

class LocationPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kChannelName[] = "korvanta/location";
    static constexpr char kDisplayName[] = "Location";

    static void registerWith(runtime::PluginRegistrar* registrar);
    explicit LocationPlugin(runtime::BinaryMessenger* messenger, QObject* parent = nullptr);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;
};

}  // namespace korvanta::plugins
