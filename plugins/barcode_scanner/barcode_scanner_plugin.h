// Plug-in on the channel "korvanta/barcode_scanner": the camera barcode scanner. Listening on
// "korvanta/barcode_scanner/events" (arguments: "formats", "facing", "detectionTimeoutMs",
// "torchEnabled") opens the camera through Qt Multimedia and sends
// {"type": "barcodes", "barcodes": [{"rawValue", "format"}]} for each detection and
// {"type": "frame", "jpeg"} for the preview; a machine without a camera refuses the listen with
// "unsupported", a camera failing later sends an error event. The method "toggleTorch" answers
// the torch's new state ("unavailable" while no camera runs, "unsupported" without a torch).
#pragma once

#include "plugins/common/channel_plugin.h"
#include "runtime/event_channel.h"
#include "runtime/plugin_registry.h"

#include <memory>

namespace korvanta::plugins {

class CameraBarcodeScanner;

class BarcodeScannerPlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kDisplayName[] = "Barcode scanner";

    static void registerWith(runtime::PluginRegistrar* registrar);
    explicit BarcodeScannerPlugin(runtime::BinaryMessenger* messenger, QObject* parent = nullptr);
    ~BarcodeScannerPlugin() override;

    // The scanner while a listener is attached (tests feed it frames).
    CameraBarcodeScanner* scanner() const { return scanner_.get(); }

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;

private:
    std::optional<runtime::MethodResponse> listen(const QVariant& arguments, std::shared_ptr<runtime::EventSink> sink);
    void stopScanning();

    runtime::EventChannel events_;
    std::shared_ptr<runtime::EventSink> sink_;
    std::unique_ptr<CameraBarcodeScanner> scanner_;
};

}  // namespace korvanta::plugins
