#include "platform/supabase/supabase_log.h"

namespace korvanta::platform::supabase {

Q_LOGGING_CATEGORY(supabaseLog, "korvanta.supabase")

void logInfo(const QString& message) noexcept {
    try {
        qCInfo(supabaseLog).noquote() << message;
    } catch (...) {
    }
}

void logWarning(const QString& message) noexcept {
    try {
        qCWarning(supabaseLog).noquote() << message;
    } catch (...) {
    }
}

} // namespace korvanta::platform::supabase
