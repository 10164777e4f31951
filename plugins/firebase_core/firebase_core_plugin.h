// Plug-in on the channel "korvanta/firebase_core": Firebase core, the shared initialisation
// of the Firebase services.
// This desktop build carries no push-messaging project, so every method answers the error
// "not-configured"; the application then takes its own notification path.
#pragma once

#include "plugins/common/channel_plugin.h"
#include "runtime/plugin_registry.h"

namespace korvanta::plugins {

class FirebaseCorePlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kChannelName[] = "korvanta/firebase_core";
    static constexpr char kNotConfiguredMessage[] = "Firebase is not configured on this platform";

    static void registerWith(runtime::PluginRegistrar* registrar);
    explicit FirebaseCorePlugin(runtime::BinaryMessenger* messenger, QObject* parent = nullptr);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;
};

}  // namespace korvanta::plugins
