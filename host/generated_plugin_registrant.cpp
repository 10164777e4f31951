// Registers the platform plug-ins with the runtime, in their fixed order.
#include "host/generated_plugin_registrant.h"

#include "runtime/deferred_plugin.h"
#include "runtime/plugin_channels.h"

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

#include <array>

namespace {

using korvanta::runtime::PluginRegistrar;
using korvanta::runtime::PluginRegistry;
namespace channels = korvanta::runtime::channels;
using namespace korvanta::plugins;

// Every plug-in in its registration order, under its registrar key: a linked plug-in with its
// registerWith, a deferred one with its module (lib<module>.so) and the channels it answers on.
struct PluginEntry {
    // Key passed to registrarForPlugin, so each plug-in gets the registrar under this name.
    const char* key;
    // Non-null marks a linked plug-in, which RegisterGeneratedPlugins calls directly; null sends
    // the entry down the deferred branch.
    void (*registerWith)(PluginRegistrar* registrar);
    // Null for linked plug-ins; deferredPluginModules keeps only the entries where this is set.
    const char* module;
    // Room for at most two channels; an unused slot stays null and deferredModule skips it.
    std::array<const char*, 2> channels;
};

// Table order is registration order, and both functions below walk it front to back. Exactly five
// entries (audio player, Bluetooth LE, text-to-speech, location, barcode scanner) carry a module
// and no registerWith.
constexpr PluginEntry kPlugins[] = {
    {"DeepLinksPlugin", &DeepLinksPlugin::registerWith, nullptr, {}},
    {"AudioPlayerPlugin", nullptr, "audio_player", {channels::kAudioPlayer, channels::kAudioPlayerEvents}},
    {"ConnectivityPlugin", &ConnectivityPlugin::registerWith, nullptr, {}},
    {"FileSelectorPlugin", &FileSelectorPlugin::registerWith, nullptr, {}},
    {"AnalyticsPlugin", &AnalyticsPlugin::registerWith, nullptr, {}},
    {"FirebaseCorePlugin", &FirebaseCorePlugin::registerWith, nullptr, {}},
    {"PushMessagingPlugin", &PushMessagingPlugin::registerWith, nullptr, {}},
    {"BluetoothLePlugin", nullptr, "bluetooth_le", {channels::kBluetoothLe, channels::kBluetoothLeEvents}},
    {"TextToSpeechPlugin", nullptr, "text_to_speech", {channels::kTextToSpeech}},
    {"LocationPlugin", nullptr, "location", {channels::kLocation, channels::kLocationPositions}},
    {"BarcodeScannerPlugin", nullptr, "barcode_scanner", {channels::kBarcodeScanner, channels::kBarcodeScannerEvents}},
    {"SharePlugin", &SharePlugin::registerWith, nullptr, {}},
    {"PreferencesPlugin", &PreferencesPlugin::registerWith, nullptr, {}},
    {"SpeechRecognitionPlugin", &SpeechRecognitionPlugin::registerWith, nullptr, {}},
    {"SqlitePlugin", &SqlitePlugin::registerWith, nullptr, {}},
    {"UrlLauncherPlugin", &UrlLauncherPlugin::registerWith, nullptr, {}},
    {"ContactPickerPlugin", &ContactPickerPlugin::registerWith, nullptr, {}},
};

// Converts one entry's C strings to Qt strings. Null channel slots are dropped, so text-to-speech,
// with one channel and an empty second slot, yields a one-item channel list.
DeferredPluginModule deferredModule(const PluginEntry& plugin) {
    DeferredPluginModule module{QString::fromLatin1(plugin.key), QString::fromLatin1(plugin.module), {}};
    for (const char* channel : plugin.channels) {
        if (channel != nullptr) {
            module.channels.append(QString::fromLatin1(channel));
        }
    }
    return module;
}

}  // namespace

// The static is built once, on the first call, and every later call returns a reference to that
// same list: the five deferred entries in table order.
const QList<DeferredPluginModule>& deferredPluginModules() {
    static const QList<DeferredPluginModule> modules = [] {
        QList<DeferredPluginModule> deferred;
        for (const PluginEntry& plugin : kPlugins) {
            if (plugin.module != nullptr) {
                deferred.append(deferredModule(plugin));
            }
        }
        return deferred;
    }();
    return modules;
}

// The registry pointer is dereferenced for every entry, so it must not be null. Each entry asks
// for its registrar first, then takes exactly one of two branches.
void RegisterGeneratedPlugins(PluginRegistry* registry) {
    using korvanta::runtime::DeferredPlugin;
    for (const PluginEntry& plugin : kPlugins) {
        PluginRegistrar* registrar = registry->registrarForPlugin(QString::fromLatin1(plugin.key));
        if (plugin.registerWith != nullptr) {
            plugin.registerWith(registrar);
        } else {
            const DeferredPluginModule module = deferredModule(plugin);
            // The deferred plug-in gets the channels it answers on and a loader built from the
            // module's path; it is not loaded here.
            DeferredPlugin::registerWith(registrar, module.channels,
                                         DeferredPlugin::moduleLoader(DeferredPlugin::modulePath(module.module)));
        }
    }
}
