// How platform plug-ins attach to the runtime: each obtains a registrar under its own key and
// registers its channels on the registrar's messenger.
#pragma once

#include "runtime/binary_messenger.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

namespace korvanta::runtime {

class PluginRegistrar {
public:
    PluginRegistrar(QString key, BinaryMessenger* messenger, QWidget* view);

    const QString& key() const { return key_; }
    BinaryMessenger* messenger() const { return messenger_; }
    // The view the application is shown in (parent for dialogs); may be null in tests.
    QWidget* view() const { return view_; }
    // Keeps a plug-in's object alive as long as the registry: it is deleted with the registry
    // (newest first) unless something else, e.g. its parent, deleted it earlier.
    void addOwnedObject(QObject* object);
    // The objects kept so far that still exist, oldest first.
    QList<QObject*> ownedObjects() const;

    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

private:
    QString key_;
    QPointer<BinaryMessenger> messenger_;
    QPointer<QWidget> view_;
    std::vector<QPointer<QObject>> owned_;
    friend class PluginRegistry;
};

class PluginRegistry {
public:
    PluginRegistry(BinaryMessenger* messenger, QWidget* view);
    virtual ~PluginRegistry();

    // One registrar per key; asking again for a key answers the same registrar.
    PluginRegistrar* registrarForPlugin(const QString& key);
    // Keys in the order they were first asked for.
    QStringList registeredPluginKeys() const;

    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

protected:
    // For a registry whose messenger is constructed after it (the view controller): sets the
    // messenger and view handed to registrars created from now on.
    void attach(BinaryMessenger* messenger, QWidget* view);
    // Deletes every registrar and the objects they own, newest first.
    void clearRegistrars();

private:
    QPointer<BinaryMessenger> messenger_;
    QPointer<QWidget> view_;
    std::vector<std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace korvanta::runtime
