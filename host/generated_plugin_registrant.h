// Registers the platform plug-ins with the runtime, in their fixed order.
#pragma once

#include "runtime/plugin_registry.h"

// Each plug-in obtains a registrar under its own key (its class name) and registers its
// channels with it: deep links, audio player, connectivity, file selector, analytics,
// Firebase core, push messaging, Bluetooth LE, text-to-speech, location, barcode scanner,
// share, preferences, speech recognition, SQLite, URL launcher.
void RegisterGeneratedPlugins(korvanta::runtime::PluginRegistry* registry);
