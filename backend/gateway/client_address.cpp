/*
 * Maps a peer address to its client key: IPv4-mapped addresses become plain IPv4, and IPv6 keeps
 * only its network half.
 */
#include "backend/gateway/client_address.h"

namespace korvanta::gateway {

QString clientKey(const QHostAddress& address) {
    if (address.isNull()) return {};
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) return QHostAddress(v4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Zeroing the interface half gives every host of one /64 the same key.
    for (int i = 8; i < 16; ++i) bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

}  // namespace korvanta::gateway
