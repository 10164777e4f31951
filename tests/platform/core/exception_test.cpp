// The text forms of failures: screens strip or search these texts, so they must stay exact.
#include "platform/core/exception.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace korvanta {
namespace {

// The value is thrown and caught, so errorText receives an exception_ptr just as a catch(...)
// handler would. This also works for values that are not exception classes, such as 42.
template <typename E>
std::exception_ptr thrown(E error) {
    try {
        throw error;
    } catch (...) {
        return std::current_exception();
    }
}

TEST(ExceptionTest, TextForms) {
    struct Case {
        std::exception_ptr error;
        QString text;
    };
    // The source given to FormatException ("SECRET=1") never appears in the text; only the message
    // and an offset suffix do, and the suffix is absent when no offset is given. Fields left unset
    // print "null". A std::exception yields its what() verbatim, while any other thrown value, or
    // a null pointer, yields "Unknown error".
    const Case cases[] = {
        {thrown(Exception(QStringLiteral("No authenticated user"))),
         QStringLiteral("Exception: No authenticated user")},
        {thrown(StateError(QStringLiteral("closed"))), QStringLiteral("Bad state: closed")},
        {thrown(FormatException(QStringLiteral("bad line"), QStringLiteral("SECRET=1"), 7)),
         QStringLiteral("FormatException: bad line (at offset 7)")},
        {thrown(FormatException(QStringLiteral("bad date"))),
         QStringLiteral("FormatException: bad date")},
        {thrown(PostgrestException(QStringLiteral("duplicate key"), QStringLiteral("23505"),
                                   QStringLiteral("Key (id)=(1) exists."),
                                   QStringLiteral("try again"))),
         QStringLiteral("PostgrestException(message: duplicate key, code: 23505, details: Key "
                        "(id)=(1) exists., hint: try again)")},
        {thrown(PostgrestException(QStringLiteral("m"))),
         QStringLiteral("PostgrestException(message: m, code: null, details: null, hint: null)")},
        {thrown(AuthException(QStringLiteral("Unsupported phone provider"), QStringLiteral("400"),
                              QStringLiteral("phone_provider_disabled"))),
         QStringLiteral("AuthException(message: Unsupported phone provider, statusCode: 400, "
                        "code: phone_provider_disabled)")},
        {thrown(FunctionException(429, QJsonObject{{QStringLiteral("error_code"),
                                                    QStringLiteral("otp_rate_limit")}},
                                  QStringLiteral("Too Many Requests"))),
         QStringLiteral("FunctionException(status: 429, details: {\"error_code\":\"otp_rate_limit\"}, "
                        "reasonPhrase: Too Many Requests)")},
        {thrown(StorageException(QStringLiteral("The resource already exists"),
                                 QStringLiteral("409"), QStringLiteral("Duplicate"))),
         QStringLiteral("StorageException(message: The resource already exists, statusCode: 409, "
                        "error: Duplicate)")},
        {thrown(std::runtime_error("disk full")), QStringLiteral("disk full")},
        {thrown(42), QStringLiteral("Unknown error")},
        {nullptr, QStringLiteral("Unknown error")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorText(c.error), c.text);
    }
}

TEST(ExceptionTest, WhatMatchesTextAndFieldsAreKept) {
    const PostgrestException e(QStringLiteral("сбой"), QStringLiteral("P0001"),
                               QStringLiteral("d"), QStringLiteral("h"));
    // what() is the UTF-8 encoding of toString(), so the Cyrillic message survives the round trip.
    EXPECT_EQ(QString::fromUtf8(e.what()), e.toString());
    EXPECT_EQ(e.message(), QStringLiteral("сбой"));
    EXPECT_EQ(e.code(), QStringLiteral("P0001"));
    EXPECT_EQ(e.details().toString(), QStringLiteral("d"));
    EXPECT_EQ(e.hint(), QStringLiteral("h"));

    // Placeholders inside values are not expanded a second time.
    const AuthException a(QStringLiteral("%1 %2"), QStringLiteral("%3"));
    // The second argument fills statusCode, and the code that was not given prints as null.
    EXPECT_EQ(a.toString(), QStringLiteral("AuthException(message: %1 %2, statusCode: %3, code: null)"));

    // details accepts any JSON value, not only an object.
    const FunctionException f(500, QJsonValue(QStringLiteral("boom")));
    EXPECT_EQ(f.status(), 500);
    EXPECT_EQ(f.details().toString(), QStringLiteral("boom"));
}

TEST(ExceptionTest, CaughtAsBaseClass) {
    // Caught through a base reference, the exception still yields the derived "Bad state: " text.
    try {
        throw StateError(QStringLiteral("x"));
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("x"));
        EXPECT_EQ(e.toString(), QStringLiteral("Bad state: x"));
    }
    // The source and offset stay available as fields even though toString() shows only the offset.
    const FormatException f(QStringLiteral("m"), QStringLiteral("src"), 3);
    EXPECT_EQ(f.source(), QStringLiteral("src"));
    EXPECT_EQ(f.offset(), 3);
}

// The value texts inside error texts (and after a filter's "eq."): numbers whole where a double
// holds them exactly, full precision otherwise, and no undefined cast for infinities or NaN.
TEST(ExceptionTest, JsonTextOfEveryKind) {
    // 0.1 needs 17 significant digits to round-trip. 2^53 - 1 and 2^53 stay whole, 1e20 switches
    // to exponent form, and Undefined prints like null. A top-level string prints raw without
    // quotes, while values inside arrays and objects keep JSON quoting.
    const struct {
        QJsonValue value;
        const char* text;
    } cases[] = {
        {QJsonValue(42), "42"},
        {QJsonValue(-3.0), "-3"},
        {QJsonValue(2.5), "2.5"},
        {QJsonValue(0.1), "0.10000000000000001"},
        {QJsonValue(9007199254740991.0), "9007199254740991"},
        {QJsonValue(9007199254740992.0), "9007199254740992"},
        {QJsonValue(1e20), "1e+20"},
        {QJsonValue(std::numeric_limits<double>::infinity()), "inf"},
        {QJsonValue(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {QJsonValue(true), "true"},
        {QJsonValue(QJsonValue::Null), "null"},
        {QJsonValue(QJsonValue::Undefined), "null"},
        {QJsonValue(QStringLiteral("a \"b\"")), "a \"b\""},
        {QJsonValue(QJsonArray{1, QStringLiteral("x")}), "[1,\"x\"]"},
        {QJsonValue(QJsonObject{{QStringLiteral("k"), 1}}), "{\"k\":1}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonText(c.value), QString::fromUtf8(c.text)) << c.text;
    }
}

} // namespace
} // namespace korvanta
