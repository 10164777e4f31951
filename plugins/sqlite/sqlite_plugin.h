// Plug-in on the channel "korvanta/sqlite": the SQLite database.
// Linux offers no such service to this program yet, so every method answers the error
// "unavailable" and the application's fallbacks run.
#pragma once

#include "plugins/common/unavailable_service_plugin.h"

namespace korvanta::plugins {

using SqlitePlugin = UnavailablePlugin<runtime::channels::kSqlite, "SQLite">;

}  // namespace korvanta::plugins
