// PlatformClient: the base of the thin client classes that call one plug-in's channel. It
// holds the channel name and the messenger, and turns replies of the wrong shape into
// PlatformException("bad-reply"), so every client fails the same way on bad input.
#pragma once

#include "core/channels/platform_exception.h"
#include "platform/async/task.h"
#include "runtime/binary_messenger.h"
#include "runtime/plugin_channels.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace korvanta {

class PlatformClient {
public:
    // The error code of a reply whose value does not have the expected shape.
    static constexpr char kBadReplyCode[] = "bad-reply";

    const QString& channelName() const { return channelName_; }

protected:
    // A null messenger means the runtime's messenger (RuntimeContext::messenger()), read at
    // every call, so a client may be built before the runtime context is set. A given
    // messenger that has been destroyed answers every call "unimplemented".
    PlatformClient(QString channelName, runtime::BinaryMessenger* messenger);

    runtime::BinaryMessenger* messenger() const;
    // Calls a method on this client's channel. The client must be alive when the task starts;
    // the reply is handled without it.
    Task<QVariant> call(QString method, QVariant arguments = {}) const;
    // Calls a method that answers true or false; a reply of another shape throws
    // PlatformException("bad-reply") naming the method.
    Task<bool> callForBool(QString method, QVariant arguments = {}) const;

    // Readers for replies; each throws PlatformException("bad-reply") naming `what`.
    static bool boolReply(const QVariant& value, const QString& what);
    static std::optional<QString> optionalStringReply(const QVariant& value, const QString& what);
    static QString stringReply(const QVariant& value, const QString& what);
    static std::optional<QStringList> optionalStringListReply(const QVariant& value,
                                                              const QString& what);
    static QVariantMap mapReply(const QVariant& value, const QString& what);
    [[noreturn]] static void throwBadReply(const QString& what);

private:
    QString channelName_;
    QPointer<runtime::BinaryMessenger> messenger_;
    bool useRuntime_;
};

// A client of the channel `Name` (one of runtime/plugin_channels.h): the clients of one channel
// derive from it and take its constructor.
template <const auto& Name>
class PlatformClientOn : public PlatformClient {
public:
    static constexpr const auto& kChannelName = Name;

    // A null messenger means the runtime's messenger.
    explicit PlatformClientOn(runtime::BinaryMessenger* messenger = nullptr)
        : PlatformClient(QString::fromLatin1(Name), messenger) {}
};

// The calls of a PlatformClient made public, for a client that holds one as a member instead of
// being one: a QObject that also listens to the plug-in's events, or a client of two channels.
class PlatformCaller final : public PlatformClient {
public:
    PlatformCaller(const char* channelName, runtime::BinaryMessenger* messenger)
        : PlatformClient(QString::fromLatin1(channelName), messenger) {}

    using PlatformClient::call;
    using PlatformClient::callForBool;
    using PlatformClient::messenger;
    using PlatformClient::stringReply;
    using PlatformClient::throwBadReply;
};

}  // namespace korvanta
