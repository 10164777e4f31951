// ObdGattProfile: which characteristics of an adapter carry the ELM327 commands (write) and
// its replies (notify). Services whose UUID in its shortest form contains "fff0" or is "ffe0"
// are searched first, a later characteristic replacing an earlier one; whatever is still
// missing is the first suitable characteristic over all services.
#pragma once

#include "core/channels/bluetooth_le_central.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvanta {

struct ObdCharacteristicRef {
    QString serviceUuid;
    BleCharacteristic characteristic;
    bool operator==(const ObdCharacteristicRef&) const = default;
};

struct ObdGattProfile {
    std::optional<ObdCharacteristicRef> write;
    std::optional<ObdCharacteristicRef> notify;

    static ObdGattProfile choose(const QList<BleService>& services);
    // The UUID's shortest text: four hex digits for a 16-bit UUID on the Bluetooth base UUID,
    // eight for a 32-bit one, else the full lower-case hyphenated text.
    static QString shortestUuid(const QString& uuid);
    // The first characteristic over all services that can be written (or notify).
    static std::optional<ObdCharacteristicRef> findChar(const QList<BleService>& services, bool writable);
};

}  // namespace korvanta
