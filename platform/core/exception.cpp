/*
 * Builds the text forms of the error types once, at construction. Each constructor passes its
 * message and a fully formatted text to the protected Exception constructor, which also keeps a
 * UTF-8 copy for what(). Null QStrings print as "null" through orNull, JSON details print through
 * jsonText, and errorText turns any captured exception into display text.
 */
#include "platform/core/exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace korvanta {

// Delegating keeps one place where message_, text_ and what_ are set.
Exception::Exception(QString message)
    : Exception(message, QStringLiteral("Exception: ") + message) {}

// what_ is initialised from text_, which works because text_ is declared before what_ and members
// initialise in declaration order.
Exception::Exception(QString message, QString text)
    : message_(std::move(message)), text_(std::move(text)), what_(text_.toUtf8()) {}

StateError::StateError(QString message)
    : Exception(message, QStringLiteral("Bad state: ") + message) {}

namespace {

QString formatText(const QString& message, std::optional<qsizetype> offset) {
    QString text = QStringLiteral("FormatException: ") + message;
    if (offset) {
        // Only the offset is appended, such as " (at offset 12)"; the source never enters the
        // text.
        text += QStringLiteral(" (at offset %1)").arg(*offset);
    }
    return text;
}

QString orNull(const QString& value) {
    // Only a null QString prints as "null"; an empty but non-null one prints as nothing.
    return value.isNull() ? QStringLiteral("null") : value;
}

} // namespace

FormatException::FormatException(QString message, QString source, std::optional<qsizetype> offset)
    : Exception(message, formatText(message, offset)), source_(std::move(source)),
      offset_(offset) {}

// The multi-argument arg fills every placeholder in one pass, so a '%1' inside the message is not
// replaced by a later argument.
PostgrestException::PostgrestException(QString message, QString code, QJsonValue details,
                                       QString hint)
    : Exception(message, QStringLiteral("PostgrestException(message: %1, code: %2, details: %3, "
                                        "hint: %4)")
                             .arg(message, orNull(code), jsonText(details), orNull(hint))),
      code_(std::move(code)), details_(std::move(details)), hint_(std::move(hint)) {}

AuthException::AuthException(QString message, QString status, QString code, std::optional<int> retryAfterSeconds)
    : Exception(message, QStringLiteral("AuthException(message: %1, statusCode: %2, code: %3)")
                             .arg(message, orNull(status), orNull(code))),
      status_(std::move(status)), code_(std::move(code)), retryAfterSeconds_(retryAfterSeconds) {}

// The message is the text form of details, so a JSON object body becomes its compact JSON.
FunctionException::FunctionException(int status, QJsonValue details, QString reasonPhrase)
    : Exception(jsonText(details),
                QStringLiteral("FunctionException(status: %1, details: %2, reasonPhrase: %3)")
                    .arg(QString::number(status), jsonText(details), orNull(reasonPhrase))),
      status_(status), details_(std::move(details)), reasonPhrase_(std::move(reasonPhrase)) {}

StorageException::StorageException(QString message, QString status, QString error)
    : Exception(message, QStringLiteral("StorageException(message: %1, statusCode: %2, error: %3)")
                             .arg(message, orNull(status), orNull(error))),
      status_(std::move(status)), error_(std::move(error)) {}

QString jsonText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Whole numbers that a double holds exactly print without a fraction; the rest with
        // every digit that tells them apart (infinities and NaN as Qt names them).
        const double number = value.toDouble();
        // The bound keeps the qint64 cast exact: 42.0 prints "42", while 0.1 prints
        // "0.10000000000000001" with seventeen significant digits.
        if (std::isfinite(number) && std::trunc(number) == number &&
            std::fabs(number) < 9007199254740992.0) {
            return QString::number(static_cast<qint64>(number));
        }
        return QString::number(number, 'g', std::numeric_limits<double>::max_digits10);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

QString errorText(std::exception_ptr error) {
    if (!error) {
        return QStringLiteral("Unknown error");
    }
    try {
        // Rethrowing is how the type is recovered from the pointer; handlers are tried in order,
        // so this code's own types match Exception before the std::exception clause.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace korvanta
