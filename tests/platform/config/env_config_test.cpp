// The KEY=VALUE reader: the line forms it accepts, what counts as missing, and loading from
// files and resources.
#include "platform/config/env_config.h"

#include "platform/core/exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta::platform::config {
namespace {

// Each row is parsed as a whole one-line document, and three things are checked for it: the value
// get() returns, that no line was skipped, and the key list.
TEST(EnvConfigTest, LineForms) {
    struct Case {
        const char* line;
        const char* key;
        // std::nullopt here means get() reports the key as missing. An empty value, a blank value,
        // an empty quoted string and a value that is only a comment all land here.
        std::optional<QString> value; // nothing: missing
    };
    const Case cases[] = {
        {"KEY=value", "KEY", QStringLiteral("value")},
        {"  KEY  =  spaced value  ", "KEY", QStringLiteral("spaced value")},
        {"export KEY=v", "KEY", QStringLiteral("v")},
        {"export\tKEY=v", "KEY", QStringLiteral("v")},
        {"KEY=\"quoted # kept\"", "KEY", QStringLiteral("quoted # kept")},
        {"KEY='single \\n literal'", "KEY", QStringLiteral("single \\n literal")},
        {"KEY=\"a\\nb\\\"c\\\\\"", "KEY", QStringLiteral("a\nb\"c\\")},
        {"KEY=\"v\" # comment", "KEY", QStringLiteral("v")},
        {"KEY=value # comment", "KEY", QStringLiteral("value")},
        {"KEY=http://host/#frag", "KEY", QStringLiteral("http://host/#frag")},
        {"KEY=a=b==", "KEY", QStringLiteral("a=b==")},
        {"KEY=$HOME", "KEY", QStringLiteral("$HOME")},
        {"KEY=", "KEY", std::nullopt},
        {"KEY=   ", "KEY", std::nullopt},
        {"KEY=\"\"", "KEY", std::nullopt},
        {"KEY=# only a comment", "KEY", std::nullopt},
        {"key.with_dots9=x", "key.with_dots9", QStringLiteral("x")},
        {"KEY=ключ", "KEY", QStringLiteral("ключ")},
    };
    // keys() must hold exactly the one key even on the rows whose value reads as missing, so a
    // blank assignment still registers its key while get() answers nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Converting with fromUtf8 lets the Cyrillic value and key reach the parser as characters
        // rather than as Latin-1 bytes.
        const EnvConfig config = EnvConfig::parse(QString::fromUtf8(c.line));
        EXPECT_EQ(config.get(QString::fromUtf8(c.key)), c.value);
        EXPECT_TRUE(config.skippedLines().isEmpty());
        EXPECT_EQ(config.keys(), QStringList{QString::fromUtf8(c.key)});
    }
}

TEST(EnvConfigTest, MalformedLinesAreSkippedAndCounted) {
    const EnvConfig config = EnvConfig::parse(QStringLiteral(
        "\xFEFF# header\r\n"
        "GOOD=1\r\n"
        "\r\n"
        "no equals sign\n"
        "=no key\n"
        "9KEY=starts with a digit\n"
        "BAD KEY=space inside\n"
        "OPEN=\"never closed\n"
        "TRAIL=\"v\" junk\n"
        "  # indented comment\n"
        "GOOD=2\n"
        "LAST=end"));
    EXPECT_EQ(config.skippedLines(), (QList<int>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(config.get(QStringLiteral("GOOD")), QStringLiteral("2")); // the later one wins
    EXPECT_EQ(config.value(QStringLiteral("LAST")), QStringLiteral("end"));
    // GOOD is listed once even though it is assigned twice.
    EXPECT_EQ(config.keys(), (QStringList{QStringLiteral("GOOD"), QStringLiteral("LAST")}));
    // The unclosed quote makes the whole line skipped, so unlike "KEY=" in LineForms the key is
    // not recorded at all.
    EXPECT_FALSE(config.contains(QStringLiteral("OPEN")));
    // value() takes a default for an absent key, where get() answers with an optional.
    EXPECT_EQ(config.value(QStringLiteral("ABSENT"), QStringLiteral("fallback")),
              QStringLiteral("fallback"));
}

TEST(EnvConfigTest, LoadsFilesAndResources) {
    // A ":/" path reads from the Qt resource system, so the test data must be compiled into the
    // test binary.
    const EnvConfig config = EnvConfig::load(QStringLiteral(":/test/data/public.env"));
    EXPECT_EQ(config.get(QStringLiteral("SUPABASE_URL")), QStringLiteral("http://127.0.0.1:54321"));
    EXPECT_EQ(config.get(QStringLiteral("SUPABASE_ANON_KEY")), QStringLiteral("anon key"));

    // Missing and blank assets are both "missing"; an oversized one is refused before reading.
    EXPECT_THROW(EnvConfig::load(QStringLiteral(":/test/data/absent.env")), Exception);
    EXPECT_THROW(EnvConfig::load(QStringLiteral(":/test/data/blank.env")), Exception);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.env"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("A=" + QByteArray(100, 'x') + "\n");
    file.close();
    // The second argument is a byte limit. The file is 2 + 100 + 1 = 103 bytes, which is over 50,
    // so loading throws. With the default limit on the next line, the same file loads and A keeps
    // all 100 characters.
    EXPECT_THROW(EnvConfig::load(path, 50), Exception);
    EXPECT_EQ(EnvConfig::load(path).value(QStringLiteral("A")).size(), 100);
    // The exact text is pinned here because it names the resource path together with the reason.
    try {
        EnvConfig::load(QStringLiteral(":/test/data/blank.env"));
    } catch (const Exception& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Exception: Configuration :/test/data/blank.env is empty"));
    }
}

} // namespace
} // namespace korvanta::platform::config
