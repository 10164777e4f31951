// Calling a platform plug-in's method from the application as an awaitable task: the one way
// application code reaches a method channel.
#pragma once

#include "core/channels/platform_exception.h"
#include "platform/async/task.h"
#include "runtime/binary_messenger.h"
#include "runtime/standard_codec.h"

#include <QString>
#include <QVariant>

namespace korvanta {

// Calls `method` with `arguments` on the named channel and answers the plug-in's result.
// An error reply throws PlatformException(code, message, details); a call that nobody
// implements (no handler on the channel, an unknown method, no messenger) throws
// PlatformException("unimplemented", ...). Destroying the task before the reply arrives drops
// the reply; nothing runs afterwards.
//
// This overload uses the runtime's messenger (RuntimeContext::messenger()), read when the
// function is called.
Task<QVariant> callPlatformMethod(QString channelName, QString method, QVariant arguments = {});
// The same on a given messenger (tests pass a LocalMessenger with fake handlers). A messenger
// destroyed before the call is sent answers "unimplemented".
Task<QVariant> callPlatformMethod(runtime::BinaryMessenger* messenger, QString channelName,
                                  QString method, QVariant arguments = {});

// The raw answer, for callers that tell success, error and not-implemented apart themselves.
Task<runtime::MethodResponse> invokePlatformMethod(runtime::BinaryMessenger* messenger,
                                                   QString channelName, QString method,
                                                   QVariant arguments = {});

// The value of a successful response; throws the PlatformException any other response stands
// for. `channelName` and `method` only go into the not-implemented message.
QVariant platformResultOrThrow(const runtime::MethodResponse& response, const QString& channelName,
                               const QString& method);

}  // namespace korvanta
