/*
 * Forwards each static AppLogger call to one function-local Logger in category "korvanta.app". The
 * logger is built on first use in a thread-safe way and lives until the process exits; no call
 * here adds behaviour of its own.
 */
#include "platform/log/app_logger.h"

namespace korvanta {

const platform::log::Logger& AppLogger::logger() noexcept {
    static const platform::log::Logger instance("korvanta.app");
    return instance;
}

void AppLogger::info(const QString& message) noexcept {
    logger().info(message);
}

void AppLogger::warning(const QString& message) noexcept {
    logger().warning(message);
}

void AppLogger::warning(const QString& message, std::exception_ptr error) noexcept {
    logger().warning(message, error);
}

void AppLogger::error(const QString& message, std::exception_ptr error,
                      const QString& stackNote) noexcept {
    logger().error(message, error, stackNote);
}

// This overload reaches Logger::error, which prints korvanta Exceptions through their toString().
void AppLogger::error(const QString& message, const std::exception& error) noexcept {
    logger().error(message, error);
}

void AppLogger::error(const QString& message, const QString& errorText) noexcept {
    logger().error(message, errorText);
}

} // namespace korvanta
