/*
 * Forwards the backend client's info and warning entries to one shared logger of the category
 * korvanta.supabase.
 */
#include "platform/supabase/supabase_log.h"

#include "platform/log/logger.h"

namespace korvanta::platform::supabase {

namespace {

const platform::log::Logger& logger() {
    // Built on first use; a function-local static is initialised only once, even when threads race
    // to it.
    static const platform::log::Logger instance("korvanta.supabase");
    return instance;
}

} // namespace

void logInfo(const QString& message) noexcept {
    logger().info(message);
}

void logWarning(const QString& message) noexcept {
    logger().warning(message);
}

} // namespace korvanta::platform::supabase
