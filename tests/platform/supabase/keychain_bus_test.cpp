// The keyring store asks the session bus first: with no keyring service there it fails at once,
// and with one it leaves the answer to the keyring library. The program runs on a session bus of
// its own that can start nothing (see CMakeLists.txt).
#include "platform/supabase/keychain_secret_store.h"

#include "platform/async/wait_for.h"
#include "tests/support/thrown_text.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace korvanta::platform::supabase {
namespace {

using platform::async::waitFor;
using korvanta::testing::thrownText;

const QString kNoKeyring = QStringLiteral("Exception: Keyring error: no keyring service on the session bus");

TEST(KeyringServiceNames, AnyKeyringServiceRunningOrStartableCounts) {
    const QStringList bus{QStringLiteral("org.freedesktop.DBus"), QStringLiteral(":1.7"),
                          QStringLiteral("org.freedesktop.Notifications")};
    struct Case {
        const char* what;
        QStringList running;
        QStringList startable;
        bool listed;
    };
    const Case cases[] = {
        {"nothing but the bus", bus, {}, false},
        {"a similar name is not one", bus + QStringList{QStringLiteral("org.freedesktop.secret")}, {}, false},
        {"Secret Service running", bus + QStringList{QStringLiteral("org.freedesktop.secrets")}, {}, true},
        {"Secret Service startable", bus, {QStringLiteral("org.freedesktop.secrets")}, true},
        {"desktop portal", bus, {QStringLiteral("org.freedesktop.portal.Desktop")}, true},
        {"KWallet 5", bus + QStringList{QStringLiteral("org.kde.kwalletd5")}, {}, true},
        {"KWallet 6", bus, {QStringLiteral("org.kde.kwalletd6")}, true},
        {"KWallet 4", bus + QStringList{QStringLiteral("org.kde.kwalletd")}, {}, true},
        {"old GNOME keyring", bus + QStringList{QStringLiteral("org.gnome.keyring")}, {}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeychainSecretStore::listsKeyringService(c.running, c.startable), c.listed) << c.what;
    }
}

class KeyringOnPrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
        }
    }
};

TEST_F(KeyringOnPrivateBus, EveryCallFailsAtOnceWithoutAKeyringService) {
    KeychainSecretStore store(QStringLiteral("korvanta-tests"));
    EXPECT_EQ(thrownText([&] { (void)waitFor(store.read(QStringLiteral("sb-1-auth-token"))); }), kNoKeyring);
    EXPECT_EQ(thrownText([&] { waitFor(store.write(QStringLiteral("sb-1-auth-token"), "value")); }), kNoKeyring);
    EXPECT_EQ(thrownText([&] { waitFor(store.remove(QStringLiteral("sb-1-auth-token"))); }), kNoKeyring);
    // Nothing to load for a keyring that is not there; it returns without loading it.
    KeychainSecretStore::preloadKeyringLibrary();
}

TEST_F(KeyringOnPrivateBus, AKeyringServiceOnTheBusIsAskedThroughTheLibrary) {
    // This program takes the Secret Service's name (it answers none of its calls), so the
    // keyring library is asked and its own failure comes back instead of the bus's verdict.
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
    KeychainSecretStore store(QStringLiteral("korvanta-tests"));
    const QString failure = thrownText([&] { (void)waitFor(store.read(QStringLiteral("sb-1-auth-token"))); });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Exception: Keyring error"))) << failure.toStdString();
    EXPECT_NE(failure, kNoKeyring);
    bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
}

}  // namespace
}  // namespace korvanta::platform::supabase
