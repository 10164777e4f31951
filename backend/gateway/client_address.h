// The client a connection counts as, for every per-client limit and share: an IPv4 address (also
// one written as an IPv4-mapped IPv6 address) by itself, an IPv6 address by its /64 network, since
// one subscriber or host is usually given a whole /64 and could otherwise appear as any number of
// clients.
#pragma once

#include <QHostAddress>
#include <QString>

namespace korvanta::gateway {

// "192.0.2.7" for an IPv4 peer, "2001:db8:1:2::/64" for any IPv6 peer of that network; an empty
// text for no address.
QString clientKey(const QHostAddress& address);

}  // namespace korvanta::gateway
