// The development logger: levelled entries over Qt's logging categories, written in a readable
// layout in development builds and not at all in release builds.
#pragma once

#include <QString>

#include <exception>

class QLoggingCategory;

namespace korvanta::platform::log {

enum class Level { Info, Warning, Error };

class Logger {
public:
    // category: the Qt logging category name, e.g. "korvanta.app"; it must outlive the logger
    // (a string literal).
    explicit Logger(const char* category);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void info(const QString& message) const noexcept;
    void warning(const QString& message) const noexcept;
    void warning(const QString& message, std::exception_ptr error) const noexcept;
    // The error is any caught object (std::current_exception() in a catch block); its text is
    // errorText() of it. The stack note, when given, follows on its own line.
    void error(const QString& message, std::exception_ptr error = nullptr,
               const QString& stackNote = {}) const noexcept;
    void error(const QString& message, const QString& errorText,
               const QString& stackNote = {}) const noexcept;
    void error(const QString& message, const std::exception& error,
               const QString& stackNote = {}) const noexcept;

    // One entry; every call above comes here.
    void write(Level level, const QString& message, const QString& errorText,
               const QString& stackNote) const noexcept;

    // False in release builds: nothing is formatted or written there.
    static constexpr bool enabled() noexcept {
#ifdef KORVANTA_RELEASE_BUILD
        return false;
#else
        return true;
#endif
    }

    // The layout of one entry (without colours): badge, local time, message, then the error
    // and the stack note each on their own indented line.
    static QString format(Level level, const QString& time, const QString& message,
                          const QString& errorText, const QString& stackNote, bool colour);

private:
    QLoggingCategory* category_;
};

} // namespace korvanta::platform::log
