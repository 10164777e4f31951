// Plug-in on the channel "korvanta/sqlite" (not available on Linux yet).
#include "plugins/sqlite/sqlite_plugin.h"

#include "plugins/common/plugin_replies.h"

namespace korvanta::plugins {

// Created with the registrar's messenger and owned by the registrar through addOwnedObject.
void SqlitePlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new SqlitePlugin(registrar->messenger()));
}

SqlitePlugin::SqlitePlugin(runtime::BinaryMessenger* messenger, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(kChannelName), parent) {}

// Each call, with any method or arguments, answers replyUnavailable naming kDisplayName.
void SqlitePlugin::handleMethodCall(const runtime::MethodCall& /*call*/,
                             const runtime::MethodResult& result) {
    replyUnavailable(result, QString::fromLatin1(kDisplayName));
}

}  // namespace korvanta::plugins
