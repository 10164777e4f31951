/*
 * Defers loading a plug-in until its first message. Construction installs one handler per deferred
 * channel on the real messenger, and each routes into deliver(), which runs load() on the first
 * message and then passes it to whatever handler the loaded plug-in set. The plug-in is registered
 * through its own registrar, whose messenger is a ForwardingMessenger: handlers on deferred
 * channels stay there for deliver() to call, while its sends and other handlers go to the real
 * messenger. load() runs only from NotLoaded and always leaves Loaded or Failed.
 */
#include "runtime/deferred_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QPointer>
#include <QtDebug>

namespace korvanta::runtime {

// What the loaded plug-in sees as its messenger: the handlers it sets on the deferred channels
// stay here (the deferred plug-in calls them); everything else goes to the real messenger.
class DeferredPlugin::ForwardingMessenger : public BinaryMessenger {
public:
    ForwardingMessenger(BinaryMessenger* real, QStringList channels, QObject* parent)
        : BinaryMessenger(parent), real_(real), channels_(std::move(channels)) {}

    // With the real messenger gone, the reply callback is answered with nullopt right here, on the
    // calling thread and inside this call, not on a later turn of the event loop.
    void send(const QString& channel, const QByteArray& message, BinaryReplyCallback reply) override {
        if (real_) {
            real_->send(channel, message, std::move(reply));
        } else if (reply) {
            reply(std::nullopt);
        }
    }

    // Handlers on deferred channels must not reach the real messenger, which already holds the
    // deferred plug-in's routing handler for them. Any other channel passes through, or is
    // silently dropped once the real messenger is gone.
    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override {
        if (channels_.contains(channel)) {
            if (handler) {
                handlers_.insert(channel, std::move(handler));
            } else {
                handlers_.remove(channel);
            }
        } else if (real_) {
            real_->setMessageHandler(channel, std::move(handler));
        }
    }

    bool hasMessageHandler(const QString& channel) const override {
        if (channels_.contains(channel)) return handlers_.contains(channel);
        return real_ && real_->hasMessageHandler(channel);
    }

    BinaryMessageHandler handler(const QString& channel) const { return handlers_.value(channel); }
    BinaryMessenger* real() const { return real_; }

private:
    // Becomes null if the real messenger is destroyed first; send, setMessageHandler and the
    // owner's destructor all check it.
    QPointer<BinaryMessenger> real_;
    QStringList channels_;
    QHash<QString, BinaryMessageHandler> handlers_;
};

DeferredPlugin* DeferredPlugin::registerWith(PluginRegistrar* registrar, QStringList channels, PluginLoader loader) {
    auto* plugin = new DeferredPlugin(registrar, std::move(channels), std::move(loader));
    // The registrar takes ownership; the returned pointer is not the caller's to delete.
    registrar->addOwnedObject(plugin);
    return plugin;
}

DeferredPlugin::DeferredPlugin(PluginRegistrar* registrar, QStringList channels, PluginLoader loader)
    : key_(registrar->key()),
      view_(registrar->view()),
      channels_(std::move(channels)),
      loader_(std::move(loader)) {
    setObjectName(key_);
    BinaryMessenger* real = registrar->messenger();
    // Created even when there is no real messenger, so handles(), deliver() and the destructor can
    // use forwarding_ without a null check.
    forwarding_ = new ForwardingMessenger(real, channels_, this);
    if (!real) return;
    // The handlers capture a QPointer rather than this, so a message arriving after destruction
    // finds self null, drops its reply and is answered with no reply.
    QPointer<DeferredPlugin> self(this);
    for (const QString& channel : channels_) {
        real->setMessageHandler(channel, [self, channel](const QByteArray& message, BinaryReply reply) {
            if (self) self->deliver(channel, message, std::move(reply));
        });
    }
}

DeferredPlugin::~DeferredPlugin() {
    // The loaded plug-in goes first, while the messenger it was given still exists.
    inner_.reset();
    // Its handlers leave the real messenger, if that still exists.
    if (BinaryMessenger* real = forwarding_->real()) {
        for (const QString& channel : channels_) {
            real->setMessageHandler(channel, {});
        }
    }
}

bool DeferredPlugin::handles(const QString& channel) const {
    return state_ == State::Loaded && channels_.contains(channel) && forwarding_->hasMessageHandler(channel);
}

// Runs synchronously inside the real messenger's handler call, so messages reach the loaded
// handler in arrival order. A loaded plug-in that set no handler on this channel also drops the
// reply unanswered.
void DeferredPlugin::deliver(const QString& channel, const QByteArray& message, BinaryReply reply) {
    if (state_ == State::NotLoaded) {
        load();
    }
    if (state_ != State::Loaded) {
        return;  // the dropped reply answers "no reply"
    }
    if (const BinaryMessageHandler handler = forwarding_->handler(channel)) {
        handler(message, std::move(reply));
    }
}

void DeferredPlugin::load() {
    // Shares the deferred plug-in's key and view but gives out forwarding_ as its messenger, so
    // the plug-in's handlers on deferred channels land in ForwardingMessenger.
    inner_ = std::make_unique<PluginRegistrar>(key_, forwarding_, view_);
    QString error;
    bool ok = false;
    try {
        // An empty loader counts as failure. Exceptions are caught so that a throwing plug-in ends
        // up Failed instead of unwinding through the messenger's delivery.
        ok = loader_ && loader_(inner_.get(), &error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (ok) {
        state_ = State::Loaded;
        return;
    }
    // Failed is final because deliver() calls load() only from NotLoaded, so the warning below is
    // logged once.
    state_ = State::Failed;
    inner_.reset();
    qWarning().noquote() << QStringLiteral("Plug-in %1 could not be loaded: %2").arg(key_, error);
}

PluginLoader DeferredPlugin::moduleLoader(QString libraryPath) {
    return [libraryPath](PluginRegistrar* registrar, QString* error) {
        using RegisterFunction = void (*)(PluginRegistrar*);
        // Never unloaded: the plug-in's objects and queued calls may outlive any owner here.
        QLibrary library(libraryPath);
        if (!library.load()) {
            if (error) *error = library.errorString();
            return false;
        }
        // resolve() yields null when the symbol is absent; the cast assumes the export has the
        // RegisterFunction signature.
        auto registerPlugin = reinterpret_cast<RegisterFunction>(library.resolve("korvanta_plugin_register"));
        if (!registerPlugin) {
            if (error) *error = QStringLiteral("%1 has no korvanta_plugin_register").arg(libraryPath);
            return false;
        }
        // Once the function runs the load counts as successful, even if it set no handlers;
        // deliver() then drops those messages unanswered.
        registerPlugin(registrar);
        return true;
    };
}

QString DeferredPlugin::modulePath(const QString& name) {
    const QDir dir(QCoreApplication::applicationDirPath());
    // Resolved against the executable's folder and cleaned of "..". For example, the name "audio"
    // with the program in /opt/app/bin gives /opt/app/lib/korvanta-plugins/libaudio.so.
    return QDir::cleanPath(dir.filePath(QStringLiteral("../lib/korvanta-plugins/lib%1.so").arg(name)));
}

}  // namespace korvanta::runtime
