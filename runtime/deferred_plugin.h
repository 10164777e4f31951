// A plug-in whose code (and the libraries it links: media, Bluetooth, speech, positioning) is
// loaded only when the application first sends a message to one of its channels, so that
// starting the program does not pay for plug-ins a session may never use.
//
// Contract:
// - Registering installs a handler on each of the plug-in's channels; nothing is loaded yet.
// - The first message on any of them loads the plug-in (once) and registers it against a
//   messenger of its own, whose handlers the deferred plug-in calls synchronously: messages keep
//   their order and each is answered by the real handler as if it had been registered at start.
// - What the plug-in sends (events, calls to other channels) goes straight to the real messenger.
// - A plug-in that cannot be loaded answers every message with "no reply" (not implemented), as
//   a channel without a handler does, and is not tried again; the failure is logged once.
// - The loaded plug-in's objects go with the registrar the deferred plug-in was registered on.
#pragma once

#include "runtime/binary_messenger.h"
#include "runtime/plugin_registry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace korvanta::runtime {

// Registers the real plug-in on the registrar it is given; false when it could not be loaded.
using PluginLoader = std::function<bool(PluginRegistrar* registrar, QString* error)>;

class DeferredPlugin : public QObject {
    Q_OBJECT
public:
    // Installs the deferred plug-in on `registrar` for `channels`.
    static DeferredPlugin* registerWith(PluginRegistrar* registrar, QStringList channels, PluginLoader loader);

    // A loader for a plug-in module: a shared library exporting
    // `extern "C" void korvanta_plugin_register(korvanta::runtime::PluginRegistrar*)`.
    static PluginLoader moduleLoader(QString libraryPath);
    // Where the host's plug-in modules are: <program folder>/../lib/korvanta-plugins/lib<name>.so.
    static QString modulePath(const QString& name);

    bool loaded() const { return state_ == State::Loaded; }
    // True once loaded, when the plug-in answers on `channel` (one of the deferred channels).
    bool handles(const QString& channel) const;

    ~DeferredPlugin() override;

private:
    class ForwardingMessenger;
    enum class State { NotLoaded, Loaded, Failed };

    DeferredPlugin(PluginRegistrar* registrar, QStringList channels, PluginLoader loader);
    void deliver(const QString& channel, const QByteArray& message, BinaryReply reply);
    void load();

    QString key_;
    QPointer<QWidget> view_;  // the registrar's view, which may go before the first message
    QStringList channels_;
    PluginLoader loader_;
    State state_ = State::NotLoaded;
    ForwardingMessenger* forwarding_ = nullptr;     // child of this object
    std::unique_ptr<PluginRegistrar> inner_;        // the loaded plug-in's registrar
};

}  // namespace korvanta::runtime
