// Location parsing and building: path/query split, decoding of path segments and query
// components, encoding of query parameters.
#include "platform/router/location.h"

#include <gtest/gtest.h>

namespace korvanta::platform::router {
namespace {

TEST(Location, SplitsPathAndQueryAndDropsFragment) {
    const ParsedLocation parsed = parseLocation(QStringLiteral("/chat/7?name=A+B&prefill=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82#top"));
    EXPECT_EQ(parsed.path, QStringLiteral("/chat/7"));
    EXPECT_EQ(parsed.queryParameters.value(QStringLiteral("name")), QStringLiteral("A B"));
    EXPECT_EQ(parsed.queryParameters.value(QStringLiteral("prefill")), QStringLiteral("Привет"));
    EXPECT_EQ(parsed.queryParameters.size(), 2);
}

TEST(Location, QueryEdgeCases) {
    struct Case {
        const char* location;
        const char* key;
        const char* value; // nullptr: absent
    };
    const Case cases[] = {
        {"/otp?email=a%40b.ru", "email", "a@b.ru"},
        {"/otp?email=", "email", ""},
        {"/otp?flag", "flag", ""},
        {"/otp?a=1&a=2", "a", "2"},               // the last value of a repeated key
        {"/otp?a=1&&b=2", "b", "2"},              // empty pairs are skipped
        {"/otp?x=1%2B1", "x", "1+1"},             // an encoded plus stays a plus
        {"/otp?x=%zz", "x", "%zz"},               // a malformed escape is kept as written
        {"/otp?x=100%", "x", "100%"},
        {"/otp?x=%4", "x", "%4"},
        {"/otp?x=%FF", "x", "\xEF\xBF\xBD"},       // not UTF-8: a replacement character
        {"/otp?x=a=b", "x", "a=b"},               // only the first '=' separates
        {"/otp?%D0%B8%D0%BC%D1%8F=1", "имя", "1"}, // keys are decoded too
        {"/otp", "email", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const ParsedLocation parsed = parseLocation(QString::fromUtf8(c.location));
        const QString key = QString::fromUtf8(c.key);
        if (c.value == nullptr) {
            EXPECT_FALSE(parsed.queryParameters.contains(key));
        } else {
            ASSERT_TRUE(parsed.queryParameters.contains(key));
            EXPECT_EQ(parsed.queryParameters.value(key), QString::fromUtf8(c.value));
        }
    }
}

TEST(Location, PathSegmentsAndDecoding) {
    const QList<QStringView> segments = pathSegments(u"/settings/offline-maps/");
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0], u"settings");
    EXPECT_EQ(segments[1], u"offline-maps");
    EXPECT_TRUE(pathSegments(u"/").isEmpty());

    EXPECT_EQ(decodePathSegment(u"a+b"), QStringLiteral("a+b")); // no form decoding in paths
    EXPECT_EQ(decodePathSegment(u"a%20b"), QStringLiteral("a b"));
    EXPECT_EQ(decodePathSegment(u"%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0"), QStringLiteral("Москва"));
    EXPECT_EQ(decodePathSegment(u"Москва"), QStringLiteral("Москва"));
}

TEST(Location, BuildsQueryInOrderWithFormEncoding) {
    const QString location = locationWithQuery(
        QStringLiteral("/otp"), {{QStringLiteral("email"), QStringLiteral("ivan petrov@mail.ru")},
                                 {QStringLiteral("maskedEmail"), QStringLiteral("i***@mail.ru")},
                                 {QStringLiteral("verificationType"), QStringLiteral("signup")},
                                 {QStringLiteral("method"), QStringLiteral("email")}});
    EXPECT_EQ(location, QStringLiteral("/otp?email=ivan+petrov%40mail.ru&maskedEmail=i%2A%2A%2A%40mail.ru"
                                       "&verificationType=signup&method=email"));
    EXPECT_EQ(locationWithQuery(QStringLiteral("/map"), {}), QStringLiteral("/map"));

    // Round trip, including a plus, an ampersand and Cyrillic.
    const QString text = QStringLiteral("a+b & Привет=1");
    const ParsedLocation parsed = parseLocation(locationWithQuery(QStringLiteral("/x"), {{QStringLiteral("q"), text}}));
    EXPECT_EQ(parsed.queryParameters.value(QStringLiteral("q")), text);
}

} // namespace
} // namespace korvanta::platform::router
