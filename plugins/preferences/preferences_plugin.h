// Plug-in on the channel "korvanta/preferences": the application's key-value preferences.
//
// Methods (arguments are a map):
//   getString {"key"}              -> text, or null when absent
//   setString {"key", "value"}     -> true
//   getStringList {"key"}          -> list of texts, or null when absent
//   setStringList {"key", "value"} -> true ("value" is a list of texts)
//   remove {"key"}                 -> true
//   getAll                         -> map of every entry
//   clear                          -> true
//   recovered                      -> true when a damaged file was moved aside at start
// A missing or empty key, or a value of the wrong type, answers the error "bad-args"; a file
// that cannot be saved answers "write-failed" and changes nothing.
#pragma once

#include "plugins/common/channel_plugin.h"
#include "plugins/preferences/preferences_store.h"
#include "runtime/plugin_registry.h"

namespace korvanta::plugins {

class PreferencesPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kWriteFailedCode[] = "write-failed";

    static void registerWith(runtime::PluginRegistrar* registrar);
    // "preferences.json" in the application's data folder.
    static QString defaultFilePath();

    PreferencesPlugin(runtime::BinaryMessenger* messenger, const QString& filePath,
                      QObject* parent = nullptr);

    const PreferencesStore& store() const { return store_; }

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;

private:
    void answerWrite(bool saved, const runtime::MethodResult& result) const;

    PreferencesStore store_;
};

}  // namespace korvanta::plugins
