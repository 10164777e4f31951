// The backend client's log entries, written through the development logger under the category
// "korvanta.supabase". Nothing logged here may carry a token, a session or a request body:
// callers pass only fixed texts and error texts.
#pragma once

#include <QString>

namespace korvanta::platform::supabase {

void logInfo(const QString& message) noexcept;
void logWarning(const QString& message) noexcept;

} // namespace korvanta::platform::supabase
