// AppLogger: the application's one logging front, static calls over the process-wide logger
// (category "korvanta.app"). Silent in release builds.
#pragma once

#include "platform/log/logger.h"

#include <QString>

#include <exception>

namespace korvanta {

class AppLogger {
public:
    AppLogger() = delete;

    static void info(const QString& message) noexcept;
    static void warning(const QString& message) noexcept;
    static void warning(const QString& message, std::exception_ptr error) noexcept;
    // Pass std::current_exception() inside a catch block; any caught object is accepted.
    static void error(const QString& message, std::exception_ptr error = nullptr,
                      const QString& stackNote = {}) noexcept;
    static void error(const QString& message, const std::exception& error) noexcept;
    static void error(const QString& message, const QString& errorText) noexcept;

    // The process-wide logger, created on first use.
    static const platform::log::Logger& logger() noexcept;
};

} // namespace korvanta
