// Plug-in on the channel "korvanta/deep_links": incoming deep links (addresses that open
// the application).
// Linux offers no such service to this program yet, so every method answers the error
// "unavailable" and the application's fallbacks run.
#pragma once

#include "plugins/common/channel_plugin.h"
#include "runtime/plugin_registry.h"

namespace korvanta::plugins {

class DeepLinksPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kChannelName[] = "korvanta/deep_links";
    static constexpr char kDisplayName[] = "Deep links";

    static void registerWith(runtime::PluginRegistrar* registrar);
    explicit DeepLinksPlugin(runtime::BinaryMessenger* messenger, QObject* parent = nullptr);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;
};

}  // namespace korvanta::plugins
