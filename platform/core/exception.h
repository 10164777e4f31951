// The failure types of the whole application: every error we raise derives from
// korvanta::Exception, whose toString() is the text a screen shows or a log line carries.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

namespace korvanta {

// A plain failure. Its text form is "Exception: " + message; the sign-in screens strip that
// prefix, so the form must stay exactly as it is.
class Exception : public std::exception {
public:
    explicit Exception(QString message = {});

    const QString& message() const noexcept { return message_; }
    // The full text form, fixed at construction so what() is cheap and thread-safe.
    const QString& toString() const noexcept { return text_; }
    const char* what() const noexcept override { return what_.constData(); }

protected:
    // For subclasses, which compute their own text form.
    Exception(QString message, QString text);

private:
    QString message_;
    QString text_;
    QByteArray what_;
};

// A call made in a state where it cannot work ("Bad state: " + message).
class StateError : public Exception {
public:
    explicit StateError(QString message);
};

// Bad input or a bad record. The source is kept for callers but never put into the text,
// because inputs (configuration files, replies) may hold secrets.
class FormatException : public Exception {
public:
    explicit FormatException(QString message, QString source = {},
                             std::optional<qsizetype> offset = std::nullopt);

    const QString& source() const noexcept { return source_; }
    std::optional<qsizetype> offset() const noexcept { return offset_; }

private:
    QString source_;
    std::optional<qsizetype> offset_;
};

// A failed table query or stored-procedure call:
// "PostgrestException(message: m, code: c, details: d, hint: h)".
class PostgrestException : public Exception {
public:
    PostgrestException(QString message, QString code = {}, QJsonValue details = {},
                       QString hint = {});

    const QString& code() const noexcept { return code_; }
    const QJsonValue& details() const noexcept { return details_; }
    const QString& hint() const noexcept { return hint_; }

private:
    QString code_;
    QJsonValue details_;
    QString hint_;
};

// A failure of the auth service: "AuthException(message: m, statusCode: s, code: c)".
// Callers look for the code inside the text (e.g. "phone_provider_disabled").
class AuthException : public Exception {
public:
    explicit AuthException(QString message, QString status = {}, QString code = {},
                           std::optional<int> retryAfterSeconds = std::nullopt);

    const QString& status() const noexcept { return status_; }
    const QString& code() const noexcept { return code_; }
    // When the service said the request may succeed (its Retry-After), in seconds.
    const std::optional<int>& retryAfterSeconds() const noexcept { return retryAfterSeconds_; }

private:
    QString status_;
    QString code_;
    std::optional<int> retryAfterSeconds_;
};

// A server function answered with a non-2xx status; details is the decoded body (a JSON
// value, or a string when the body was not JSON).
// "FunctionException(status: s, details: d, reasonPhrase: r)".
class FunctionException : public Exception {
public:
    FunctionException(int status, QJsonValue details, QString reasonPhrase = {});

    int status() const noexcept { return status_; }
    const QJsonValue& details() const noexcept { return details_; }
    const QString& reasonPhrase() const noexcept { return reasonPhrase_; }

private:
    int status_;
    QJsonValue details_;
    QString reasonPhrase_;
};

// A failure of file storage: "StorageException(message: m, statusCode: s, error: e)".
class StorageException : public Exception {
public:
    explicit StorageException(QString message, QString status = {}, QString error = {});

    const QString& status() const noexcept { return status_; }
    const QString& error() const noexcept { return error_; }

private:
    QString status_;
    QString error_;
};

// The text form of a JSON value as the error texts show it: strings bare, null as "null",
// containers as compact JSON.
QString jsonText(const QJsonValue& value);

// The text a screen shows for a caught failure: toString() for ours, what() for other
// standard exceptions, "Unknown error" for anything else (or an empty pointer).
QString errorText(std::exception_ptr error);

} // namespace korvanta
