// The plug-in registry: one registrar per key, keys in order, owned objects kept and released.
#include "runtime/plugin_registry.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvanta::runtime {
namespace {

// The test expects registrarForPlugin to create a registrar on a key's first request and give it
// the registry's messenger and view. A repeated key must return the same pointer, and the keys
// must be listed in the order they were first asked for, not sorted. Asking for AudioPlayer again
// must not add a second entry to registeredPluginKeys.
TEST(PluginRegistryTest, OneRegistrarPerKeyInFirstAskedOrder) {
    LocalMessenger messenger;
    QWidget view;
    PluginRegistry registry(&messenger, &view);
    const QStringList keys = {QStringLiteral("DeepLinks"), QStringLiteral("AudioPlayer"),
                              QStringLiteral("Connectivity"), QStringLiteral("FileSelector")};
    for (const QString& key : keys) {
        auto* registrar = registry.registrarForPlugin(key);
        ASSERT_NE(nullptr, registrar);
        EXPECT_EQ(key, registrar->key());
        EXPECT_EQ(&messenger, registrar->messenger());
        EXPECT_EQ(&view, registrar->view());
    }
    auto* again = registry.registrarForPlugin(QStringLiteral("AudioPlayer"));
    EXPECT_EQ(again, registry.registrarForPlugin(QStringLiteral("AudioPlayer")));
    EXPECT_EQ(keys, registry.registeredPluginKeys());
}

// Objects handed to addOwnedObject are deleted when the registry is destroyed, even one that
// already has another parent. A nullptr or a repeated add is ignored, and an object deleted before
// the registry must not be deleted again. Each QPointer turns null once its object is gone.
TEST(PluginRegistryTest, OwnedObjectsLiveAsLongAsTheRegistry) {
    LocalMessenger messenger;
    QPointer<QObject> kept, parented, deletedEarly;
    QObject parent;
    {
        PluginRegistry registry(&messenger, nullptr);
        auto* registrar = registry.registrarForPlugin(QStringLiteral("Prefs"));
        EXPECT_EQ(nullptr, registrar->view());
        kept = new QObject;
        registrar->addOwnedObject(kept);
        registrar->addOwnedObject(kept);  // twice is still once
        parented = new QObject(&parent);
        registrar->addOwnedObject(parented);
        deletedEarly = new QObject;
        registrar->addOwnedObject(deletedEarly);
        registrar->addOwnedObject(nullptr);
        delete deletedEarly.data();
        EXPECT_FALSE(kept.isNull());
    }
    EXPECT_TRUE(kept.isNull());
    EXPECT_TRUE(parented.isNull());
    // The parent's child list is empty, so the parented object was really destroyed and not just
    // detached while the parent kept a stale entry.
    EXPECT_TRUE(parent.children().isEmpty());
}

// The registrar must not hold a dangling messenger. Once the messenger is destroyed, messenger()
// is expected to return nullptr.
TEST(PluginRegistryTest, RegistrarSeesAMessengerThatWentAway) {
    auto messenger = std::make_unique<LocalMessenger>();
    PluginRegistry registry(messenger.get(), nullptr);
    auto* registrar = registry.registrarForPlugin(QStringLiteral("Late"));
    messenger.reset();
    EXPECT_EQ(nullptr, registrar->messenger());
}

}  // namespace
}  // namespace korvanta::runtime
