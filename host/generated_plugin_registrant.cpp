// Registers the platform plug-ins with the runtime, in their fixed order.
#include "host/generated_plugin_registrant.h"

#include "runtime/deferred_plugin.h"

#include "plugins/analytics/analytics_plugin.h"
#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/contact_picker/contact_picker_plugin.h"
#include "plugins/deep_links/deep_links_plugin.h"
#include "plugins/file_selector/file_selector_plugin.h"
#include "plugins/firebase_core/firebase_core_plugin.h"
#include "plugins/preferences/preferences_plugin.h"
#include "plugins/push_messaging/push_messaging_plugin.h"
#include "plugins/share/share_plugin.h"
#include "plugins/speech_recognition/speech_recognition_plugin.h"
#include "plugins/sqlite/sqlite_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

const QList<DeferredPluginModule>& deferredPluginModules() {
    static const QList<DeferredPluginModule> modules = {
        {QStringLiteral("AudioPlayerPlugin"), QStringLiteral("audio_player"), {QStringLiteral("korvanta/audio_player"), QStringLiteral("korvanta/audio_player/events")}},
        {QStringLiteral("BarcodeScannerPlugin"), QStringLiteral("barcode_scanner"), {QStringLiteral("korvanta/barcode_scanner"), QStringLiteral("korvanta/barcode_scanner/events")}},
        {QStringLiteral("BluetoothLePlugin"), QStringLiteral("bluetooth_le"), {QStringLiteral("korvanta/bluetooth_le"), QStringLiteral("korvanta/bluetooth_le/events")}},
        {QStringLiteral("LocationPlugin"), QStringLiteral("location"), {QStringLiteral("korvanta/location"), QStringLiteral("korvanta/location/positions")}},
        {QStringLiteral("TextToSpeechPlugin"), QStringLiteral("text_to_speech"), {QStringLiteral("korvanta/text_to_speech")}},
    };
    return modules;
}

namespace {

void registerDeferred(korvanta::runtime::PluginRegistry* registry, const QString& key) {
    using korvanta::runtime::DeferredPlugin;
    for (const DeferredPluginModule& module : deferredPluginModules()) {
        if (module.key == key) {
            DeferredPlugin::registerWith(registry->registrarForPlugin(module.key), module.channels,
                                         DeferredPlugin::moduleLoader(DeferredPlugin::modulePath(module.module)));
            return;
        }
    }
    Q_UNREACHABLE();
}

}  // namespace

void RegisterGeneratedPlugins(korvanta::runtime::PluginRegistry* registry) {
    using namespace korvanta::plugins;
    DeepLinksPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("DeepLinksPlugin")));
    registerDeferred(registry, QStringLiteral("AudioPlayerPlugin"));
    ConnectivityPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("ConnectivityPlugin")));
    FileSelectorPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("FileSelectorPlugin")));
    AnalyticsPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("AnalyticsPlugin")));
    FirebaseCorePlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("FirebaseCorePlugin")));
    PushMessagingPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("PushMessagingPlugin")));
    registerDeferred(registry, QStringLiteral("BluetoothLePlugin"));
    registerDeferred(registry, QStringLiteral("TextToSpeechPlugin"));
    registerDeferred(registry, QStringLiteral("LocationPlugin"));
    registerDeferred(registry, QStringLiteral("BarcodeScannerPlugin"));
    SharePlugin::registerWith(registry->registrarForPlugin(QStringLiteral("SharePlugin")));
    PreferencesPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("PreferencesPlugin")));
    SpeechRecognitionPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("SpeechRecognitionPlugin")));
    SqlitePlugin::registerWith(registry->registrarForPlugin(QStringLiteral("SqlitePlugin")));
    UrlLauncherPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("UrlLauncherPlugin")));
    ContactPickerPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("ContactPickerPlugin")));
}
