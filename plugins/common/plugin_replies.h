// The answers plug-ins share: a service this platform lacks, a service that is not configured,
// and arguments that do not have the expected shape. Also small readers for call arguments.
#pragma once

#include "runtime/method_channel.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace korvanta::plugins {

// Error code for a service Linux does not offer (yet).
inline constexpr char kUnavailableCode[] = "unavailable";
// Error code for a service that exists but has no configuration on this machine.
inline constexpr char kNotConfiguredCode[] = "not-configured";
// Error code for arguments of the wrong shape.
inline constexpr char kBadArgumentsCode[] = "bad-args";

// "<name> is not available on this platform"
QString unavailableMessage(const QString& name);
void replyUnavailable(const runtime::MethodResult& result, const QString& name);
void replyNotConfigured(const runtime::MethodResult& result, const QString& message);
void replyBadArguments(const runtime::MethodResult& result, const QString& message);

// Readers for a map of arguments; std::nullopt when the arguments are not a map, the entry is
// missing or it has another type.
std::optional<QString> stringArgument(const QVariant& arguments, const QString& key);
// A list whose every element is a string.
std::optional<QStringList> stringListArgument(const QVariant& arguments, const QString& key);
bool hasArgument(const QVariant& arguments, const QString& key);

}  // namespace korvanta::plugins
