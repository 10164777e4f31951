/*
 * Logger owns a heap QLoggingCategory and routes every overload through write(), which timestamps
 * the message, builds the line with format() and sends it to Qt's categorized info, warning or
 * critical stream. When enabled() is false at compile time, write() and the overloads that take an
 * exception do nothing, so no exception text is built. Colour codes are added only when stderr is
 * a terminal. The line then passes through whatever Qt message handler is installed, such as a
 * LogCapture.
 */
#include "platform/log/logger.h"

#include "platform/core/exception.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <unistd.h>

namespace korvanta::platform::log {

namespace {

bool stderrIsTerminal() {
    // The function-local static checks the terminal once per process; later calls reuse the
    // answer.
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
}

} // namespace

Logger::Logger(const char* category) : category_(new QLoggingCategory(category)) {}

// The category is deleted here because the raw pointer is owned by this logger.
Logger::~Logger() {
    delete category_;
}

void Logger::info(const QString& message) const noexcept {
    write(Level::Info, message, {}, {});
}

void Logger::warning(const QString& message) const noexcept {
    write(Level::Warning, message, {}, {});
}

void Logger::warning(const QString& message, std::exception_ptr error) const noexcept {
    if constexpr (enabled()) {
        // Only a non-null exception pointer adds an error line.
        write(Level::Warning, message, error ? errorText(error) : QString(), {});
    }
}

void Logger::error(const QString& message, std::exception_ptr error,
                   const QString& stackNote) const noexcept {
    if constexpr (enabled()) {
        write(Level::Error, message, error ? errorText(error) : QString(), stackNote);
    }
}

void Logger::error(const QString& message, const QString& errorText,
                   const QString& stackNote) const noexcept {
    write(Level::Error, message, errorText, stackNote);
}

void Logger::error(const QString& message, const std::exception& error,
                   const QString& stackNote) const noexcept {
    if constexpr (enabled()) {
        // korvanta Exceptions log through their own toString(); any other exception logs its
        // what() text, decoded as UTF-8.
        const auto* ours = dynamic_cast<const Exception*>(&error);
        write(Level::Error, message, ours ? ours->toString() : QString::fromUtf8(error.what()),
              stackNote);
    }
}

// Badges are seven characters wide, so messages line up across levels. For example, a warning
// without colour reads "[WARN]  12:00:01.250  disk low", and any error or stack lines follow,
// indented by eight spaces.
QString Logger::format(Level level, const QString& time, const QString& message,
                       const QString& errorText, const QString& stackNote, bool colour) {
    QString badge;
    const char* ansi = "";
    switch (level) {
    case Level::Info:
        badge = QStringLiteral("[INFO] ");
        ansi = "\x1b[36m";
        break;
    case Level::Warning:
        badge = QStringLiteral("[WARN] ");
        ansi = "\x1b[33m";
        break;
    case Level::Error:
        badge = QStringLiteral("[ERROR]");
        ansi = "\x1b[31m";
        break;
    }
    QString text;
    if (colour) {
        // The reset code comes right after the badge, so only the badge is coloured.
        text = QString::fromLatin1(ansi) + badge + QStringLiteral("\x1b[0m");
    } else {
        text = badge;
    }
    text += QLatin1Char(' ') + time + QStringLiteral("  ") + message;
    if (!errorText.isEmpty()) {
        text += QStringLiteral("\n        error: ") + errorText;
    }
    if (!stackNote.isEmpty()) {
        text += QStringLiteral("\n        at: ") + stackNote;
    }
    return text;
}

void Logger::write(Level level, const QString& message, const QString& errorText,
                   const QString& stackNote) const noexcept {
    if constexpr (!enabled()) {
        Q_UNUSED(level);
        Q_UNUSED(message);
        Q_UNUSED(errorText);
        Q_UNUSED(stackNote);
        return;
    } else {
        try {
            const QString time =
                QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
            const QString text = format(level, time, message, errorText, stackNote,
                                        stderrIsTerminal());
            const QLoggingCategory& category = *category_;
            switch (level) {
            case Level::Info:
                // noquote() stops QDebug from adding quotes and escapes around the string.
                qCInfo(category).noquote() << text;
                break;
            case Level::Warning:
                qCWarning(category).noquote() << text;
                break;
            case Level::Error:
                qCCritical(category).noquote() << text;
                break;
            }
        } catch (...) {
            // Logging never fails its caller.
        }
    }
}

} // namespace korvanta::platform::log
