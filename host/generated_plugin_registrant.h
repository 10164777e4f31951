// Registers the platform plug-ins with the runtime, in their fixed order.
#pragma once

#include "runtime/plugin_registry.h"

#include <QList>
#include <QString>
#include <QStringList>

// Each plug-in obtains a registrar under its own key (its class name) and registers its
// channels with it: deep links, audio player, connectivity, file selector, analytics,
// Firebase core, push messaging, Bluetooth LE, text-to-speech, location, barcode scanner,
// share, preferences, speech recognition, SQLite, URL launcher, contact picker.
//
// The plug-ins that link Qt's media, Bluetooth, speech and positioning modules (audio player,
// barcode scanner, Bluetooth LE, location, text-to-speech) are registered deferred: their
// modules (lib/korvanta-plugins/lib<module>.so) are loaded on the first message to one of their
// channels, so that start-up does not load those libraries.
void RegisterGeneratedPlugins(korvanta::runtime::PluginRegistry* registry);

// The deferred plug-ins: registrar key, module name and the channels the plug-in answers on.
struct DeferredPluginModule {
    QString key;
    QString module;
    QStringList channels;
};
const QList<DeferredPluginModule>& deferredPluginModules();
