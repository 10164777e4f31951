// Registers the platform plug-ins with the runtime, in their fixed order.
#include "host/generated_plugin_registrant.h"

#include "plugins/analytics/analytics_plugin.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "plugins/barcode_scanner/barcode_scanner_plugin.h"
#include "plugins/bluetooth_le/bluetooth_le_plugin.h"
#include "plugins/connectivity/connectivity_plugin.h"
#include "plugins/contact_picker/contact_picker_plugin.h"
#include "plugins/deep_links/deep_links_plugin.h"
#include "plugins/file_selector/file_selector_plugin.h"
#include "plugins/firebase_core/firebase_core_plugin.h"
#include "plugins/location/location_plugin.h"
#include "plugins/preferences/preferences_plugin.h"
#include "plugins/push_messaging/push_messaging_plugin.h"
#include "plugins/share/share_plugin.h"
#include "plugins/speech_recognition/speech_recognition_plugin.h"
#include "plugins/sqlite/sqlite_plugin.h"
#include "plugins/text_to_speech/text_to_speech_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

void RegisterGeneratedPlugins(korvanta::runtime::PluginRegistry* registry) {
    using namespace korvanta::plugins;
    DeepLinksPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("DeepLinksPlugin")));
    AudioPlayerPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("AudioPlayerPlugin")));
    ConnectivityPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("ConnectivityPlugin")));
    FileSelectorPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("FileSelectorPlugin")));
    AnalyticsPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("AnalyticsPlugin")));
    FirebaseCorePlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("FirebaseCorePlugin")));
    PushMessagingPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("PushMessagingPlugin")));
    BluetoothLePlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("BluetoothLePlugin")));
    TextToSpeechPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("TextToSpeechPlugin")));
    LocationPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("LocationPlugin")));
    BarcodeScannerPlugin::registerWith(
        registry->registrarForPlugin(QStringLiteral("BarcodeScannerPlugin")));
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
