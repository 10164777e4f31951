// Plug-in on the channel "korvanta/bluetooth_le": the Bluetooth Low Energy central, over Qt
// Bluetooth (BlueZ), or the simulated ELM327 adapter when KORVANTA_OBD_SIMULATE=1.
//
// Methods (arguments are a map; UUIDs are full lower-case texts without braces):
//   isSupported                              -> bool (an adapter that can act as LE central)
//   requestPermission                        -> "granted" | "unsupported" (BlueZ has no per-
//                                               application permission; the desktop's policy
//                                               applies to every program alike)
//   startScan {timeoutMs}                    -> null; results on the event channel
//   stopScan                                 -> null
//   connect {deviceId, timeoutMs}            -> null
//   discoverServices {deviceId}              -> [{uuid, characteristics: [{uuid, properties:
//                                               {read, write, writeWithoutResponse, notify,
//                                               indicate}}]}] in discovery order
//   setNotify {deviceId, serviceUuid, characteristicUuid, enable} -> null
//   write {deviceId, serviceUuid, characteristicUuid, value: bytes, withoutResponse} -> null
//   isConnected {deviceId}                   -> bool
//   disconnect {deviceId}                    -> null
// Errors: "unsupported" (no adapter), "bad-args", "connect-failed", "timeout",
// "not-connected", "unknown-characteristic", "write-failed", "discovery-failed".
// Stream "korvanta/bluetooth_le/events" (no arguments) sends maps:
//   {type: "scanResult", deviceId, name (text or null), rssi}
//   {type: "scanFinished"}
//   {type: "value", deviceId, serviceUuid, characteristicUuid, value: bytes}
//   {type: "connection", deviceId, connected: bool}
#pragma once

#include "plugins/bluetooth_le/ble_central_backend.h"
#include "plugins/common/channel_plugin.h"
#include "runtime/event_channel.h"
#include "runtime/plugin_registry.h"

#include <memory>

namespace korvanta::plugins {

class BluetoothLePlugin : public ChannelPlugin {
    Q_OBJECT
public:
    static constexpr char kDisplayName[] = "Bluetooth LE";
    static constexpr int kMaxTimeoutMs = 120000;
    // A value written in one call; ELM327 commands are a few bytes.
    static constexpr int kMaxWriteBytes = 512;

    static void registerWith(runtime::PluginRegistrar* registrar);
    // The central chosen by the environment: the simulated adapter for KORVANTA_OBD_SIMULATE=1,
    // else the machine's Bluetooth.
    static std::unique_ptr<BleCentralBackend> backendFromEnvironment();

    BluetoothLePlugin(runtime::BinaryMessenger* messenger, std::unique_ptr<BleCentralBackend> backend,
                      QObject* parent = nullptr);
    ~BluetoothLePlugin() override;

    BleCentralBackend* backend() const { return backend_.get(); }

protected:
    void handleMethodCall(const runtime::MethodCall& call, const runtime::MethodResult& result) override;

private:
    void send(const QVariantMap& event);

    std::unique_ptr<BleCentralBackend> backend_;
    std::shared_ptr<runtime::EventSink> sink_;
    runtime::EventChannel events_;
};

}  // namespace korvanta::plugins
