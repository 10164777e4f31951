// The backend client's log entries. A small front of our own so the library can move to the
// application logger without touching every call site. Nothing logged here may carry a token,
// a session or a request body: callers pass only fixed texts and error texts.
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace korvanta::platform::supabase {

Q_DECLARE_LOGGING_CATEGORY(supabaseLog)

void logInfo(const QString& message) noexcept;
void logWarning(const QString& message) noexcept;

} // namespace korvanta::platform::supabase
