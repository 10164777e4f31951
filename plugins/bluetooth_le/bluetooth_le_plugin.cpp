// Plug-in on the channel "korvanta/bluetooth_le" (not available on Linux yet).
#include "plugins/bluetooth_le/bluetooth_le_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

void BluetoothLePlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new BluetoothLePlugin(registrar->messenger()));
}

BluetoothLePlugin::BluetoothLePlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

void BluetoothLePlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
