// Plug-in on the channel "korvanta/barcode_scanner" (not available on Linux yet).
#include "plugins/barcode_scanner/barcode_scanner_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

void BarcodeScannerPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new BarcodeScannerPlugin(registrar->messenger()));
}

BarcodeScannerPlugin::BarcodeScannerPlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

void BarcodeScannerPlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
