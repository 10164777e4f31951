/*
 * Picks the characteristics that carry commands (writable) and replies (notify or indicate) from
 * an adapter's discovered services. choose first searches services whose UUID, shortened by
 * shortestUuid, contains "fff0" or is "ffe0", letting a later characteristic replace an earlier
 * one. findChar then fills whatever is still missing with the first suitable characteristic across
 * all services.
 */
#include "features/obd/data/obd_gatt_profile.h"

#include <QRegularExpression>

namespace korvanta {

namespace {

bool canWrite(const BleCharacteristic& c) { return c.write || c.writeWithoutResponse; }
bool canNotify(const BleCharacteristic& c) { return c.notify || c.indicate; }

}  // namespace

QString ObdGattProfile::shortestUuid(const QString& uuid) {
    QString text = uuid.trimmed().toLower();
    // E.g. "{0000FFF0-0000-1000-8000-00805F9B34FB}" gives "fff0",
    // "12345678-0000-1000-8000-00805f9b34fb" gives "12345678", and any other UUID comes back
    // lower-cased but whole.
    if (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'))) text = text.mid(1, text.size() - 2);
    static const QRegularExpression base(QStringLiteral("^([0-9a-f]{8})-0000-1000-8000-00805f9b34fb$"));
    const auto match = base.match(text);
    if (!match.hasMatch()) return text;
    const QString prefix = match.captured(1);
    return prefix.startsWith(QLatin1String("0000")) ? prefix.mid(4) : prefix;
}

std::optional<ObdCharacteristicRef> ObdGattProfile::findChar(const QList<BleService>& services, bool writable) {
    for (const BleService& service : services) {
        for (const BleCharacteristic& c : service.characteristics) {
            if (writable ? canWrite(c) : canNotify(c)) return ObdCharacteristicRef{service.uuid, c};
        }
    }
    return std::nullopt;
}

ObdGattProfile ObdGattProfile::choose(const QList<BleService>& services) {
    ObdGattProfile profile;
    for (const BleService& service : services) {
        const QString id = shortestUuid(service.uuid);
        // A substring test, so any UUID whose shortened text contains "fff0" also qualifies.
        if (!id.contains(QLatin1String("fff0")) && id != QLatin1String("ffe0")) continue;
        for (const BleCharacteristic& c : service.characteristics) {
            if (canWrite(c)) profile.write = ObdCharacteristicRef{service.uuid, c};
            if (canNotify(c)) profile.notify = ObdCharacteristicRef{service.uuid, c};
        }
    }
    if (!profile.write) profile.write = findChar(services, true);
    if (!profile.notify) profile.notify = findChar(services, false);
    return profile;
}

}  // namespace korvanta
