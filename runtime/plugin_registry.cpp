// Registrars handed to plug-ins, one per key, and the objects they keep alive.
#include "runtime/plugin_registry.h"

#include <QDebug>

namespace korvanta::runtime {

PluginRegistrar::PluginRegistrar(QString key, BinaryMessenger* messenger, QWidget* view)
    : key_(std::move(key)), messenger_(messenger), view_(view) {}

// Each pointer is copied and popped before the delete, so owned_ no longer lists the object while
// its destructor runs. A QPointer whose object was already deleted elsewhere reads as null, and
// deleting null does nothing.
PluginRegistrar::~PluginRegistrar() {
    // Newest first, so a later object that uses an earlier one goes away before it.
    while (!owned_.empty()) {
        QPointer<QObject> object = owned_.back();
        owned_.pop_back();
        delete object.data();
    }
}

// Entries whose object was deleted elsewhere are skipped, so the list can be shorter than the
// number of objects added.
QList<QObject*> PluginRegistrar::ownedObjects() const {
    QList<QObject*> objects;
    for (const QPointer<QObject>& object : owned_) {
        if (object) objects.append(object.data());
    }
    return objects;
}

// Null is ignored, and an object already held is not added again, so each object is deleted only
// once.
void PluginRegistrar::addOwnedObject(QObject* object) {
    if (!object)
        return;
    for (const QPointer<QObject>& owned : owned_) {
        if (owned == object)
            return;
    }
    owned_.emplace_back(object);
}

PluginRegistry::PluginRegistry(BinaryMessenger* messenger, QWidget* view)
    : messenger_(messenger), view_(view) {}

PluginRegistry::~PluginRegistry() {
    clearRegistrars();
}

void PluginRegistry::attach(BinaryMessenger* messenger, QWidget* view) {
    messenger_ = messenger;
    view_ = view;
}

// pop_back destroys the newest registrar first, and each registrar's destructor then deletes its
// own objects.
void PluginRegistry::clearRegistrars() {
    while (!registrars_.empty())
        registrars_.pop_back();
}

// A registrar keeps the messenger and view that are current when it is first created. A missing
// messenger only logs a warning, and the registrar is still created without one.
PluginRegistrar* PluginRegistry::registrarForPlugin(const QString& key) {
    for (const auto& registrar : registrars_) {
        if (registrar->key() == key)
            return registrar.get();
    }
    if (!messenger_)
        qWarning() << "PluginRegistry: registrar for" << key << "has no messenger";
    registrars_.push_back(std::make_unique<PluginRegistrar>(key, messenger_, view_));
    return registrars_.back().get();
}

QStringList PluginRegistry::registeredPluginKeys() const {
    QStringList keys;
    keys.reserve(qsizetype(registrars_.size()));
    for (const auto& registrar : registrars_)
        keys.append(registrar->key());
    return keys;
}

}  // namespace korvanta::runtime
