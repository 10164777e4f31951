// clientKey: the client a peer counts as for the per-client limits.
#include <gtest/gtest.h>

#include "backend/gateway/client_address.h"

using korvanta::gateway::clientKey;

namespace {

TEST(ClientKey, IPv4PeersCountByAddressAndIPv6PeersByTheirSlash64) {
    struct Case {
        const char* address;
        const char* key;
    };
    // IPv4, including IPv4 mapped into IPv6, keys by the plain address. IPv6 keys by its first 64
    // bits, so both 2001:db8:1:2 addresses share a key while 2001:db8:1:3::1 gets another.
    const QList<Case> cases = {
        {"127.0.0.1", "127.0.0.1"},
        {"127.3.4.5", "127.3.4.5"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:fffe", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"fe80::1", "fe80::/64"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clientKey(QHostAddress(QString::fromLatin1(c.address))), QString::fromLatin1(c.key)) << c.address;
    }
    // A null address gives an empty key.
    EXPECT_TRUE(clientKey(QHostAddress()).isEmpty());
}

}  // namespace
