// Plug-in on the channel "korvanta/connectivity": network reachability.
// Linux offers no such service to this program yet, so every method answers the error
// "unavailable" and the application's fallbacks run.
#pragma once

#include "plugins/common/channel_plugin.h"
#include "runtime/plugin_registry.h"

namespace korvanta::plugins {

class ConnectivityPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kChannelName[] = "korvanta/connectivity";
    static constexpr char kDisplayName[] = "Network reachability";

    static void registerWith(runtime::PluginRegistrar* registrar);
    explicit ConnectivityPlugin(runtime::BinaryMessenger* messenger, QObject* parent = nullptr);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;
};

}  // namespace korvanta::plugins
