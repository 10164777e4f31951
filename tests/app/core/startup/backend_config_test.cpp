// The configuration layers: built in, then the user's file, then the environment; and the
// refusals, each naming where the value came from.
#include "core/startup/backend_config.h"
#include "platform/core/exception.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvanta {
namespace {

class BackendConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        write("builtin.env", "SUPABASE_URL=http://127.0.0.1:54321\nSUPABASE_ANON_KEY=built-in-key\nOTHER=1\n");
    }
    QString write(const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }
    platform::config::EnvConfig load(const QString& userFile, const QProcessEnvironment& env = {}) {
        return loadLayeredConfiguration(dir.filePath("builtin.env"), userFile, env);
    }
    static QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        QProcessEnvironment env;
        for (const auto& [key, value] : values) {
            env.insert(QString::fromLatin1(key), QString::fromLatin1(value));
        }
        return env;
    }
    QString refusal(const QString& userFile, const QProcessEnvironment& env) {
        try {
            load(userFile, env);
        } catch (const Exception& error) {
            return error.message();
        }
        return QStringLiteral("<accepted>");
    }

    QTemporaryDir dir;
};

TEST_F(BackendConfigTest, LaterLayersReplaceEarlierOnes) {
    // Built in only (the user's file does not exist).
    auto config = load(dir.filePath("absent.env"));
    EXPECT_EQ(config.value("SUPABASE_URL"), "http://127.0.0.1:54321");
    EXPECT_EQ(config.value("SUPABASE_ANON_KEY"), "built-in-key");

    // The user's file replaces what it sets and leaves the rest.
    const QString own = write("own.env", "SUPABASE_URL=https://project.example.co\n");
    config = load(own);
    EXPECT_EQ(config.value("SUPABASE_URL"), "https://project.example.co");
    EXPECT_EQ(config.value("SUPABASE_ANON_KEY"), "built-in-key");
    EXPECT_EQ(config.value("OTHER"), "1");

    // The environment wins over both.
    config = load(own, environment({{"KORVANTA_SUPABASE_URL", "http://127.0.0.1:55000"},
                                    {"KORVANTA_SUPABASE_ANON_KEY", "env-key"}}));
    EXPECT_EQ(config.value("SUPABASE_URL"), "http://127.0.0.1:55000");
    EXPECT_EQ(config.value("SUPABASE_ANON_KEY"), "env-key");
}

TEST_F(BackendConfigTest, BadValuesStopWithTheirSource) {
    const QString badUrl = write("bad_url.env", "SUPABASE_URL=ftp://files.example\n");
    const QString emptyKey = write("empty_key.env", "SUPABASE_ANON_KEY=\n");
    const QString noHost = write("no_host.env", "SUPABASE_URL=http://\n");
    const QString blank = write("blank.env", "   \n");
    struct Case {
        QString userFile;
        QProcessEnvironment env;
        QString expected;
    };
    const QList<Case> cases{
        {badUrl, {}, "The backend address from " + badUrl + " is not an http(s) address: ftp://files.example"},
        {noHost, {}, "The backend address from " + noHost + " is not an http(s) address: http://"},
        {emptyKey, {}, "SUPABASE_ANON_KEY in " + emptyKey + " is empty"},
        {QString(), environment({{"KORVANTA_SUPABASE_URL", "localhost:55000"}}),
         "The backend address from the environment variable KORVANTA_SUPABASE_URL is not an http(s) address: "
         "localhost:55000"},
        // The backend client's own rule, met before any client is made: no query or fragment.
        {QString(), environment({{"KORVANTA_SUPABASE_URL", "http://127.0.0.1:55000/?project=1"}}),
         "The backend address from the environment variable KORVANTA_SUPABASE_URL is not an http(s) address: "
         "http://127.0.0.1:55000/?project=1"},
        {QString(), environment({{"KORVANTA_SUPABASE_ANON_KEY", "  "}}),
         "The environment variable KORVANTA_SUPABASE_ANON_KEY is set but empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.userFile, c.env), c.expected);
    }
    // A file that is there but holds nothing cannot be used, and says which file it is.
    EXPECT_TRUE(refusal(blank, {}).startsWith("The configuration file " + blank + " cannot be used"));
    // The key never appears in a refusal.
    EXPECT_FALSE(refusal(badUrl, environment({{"KORVANTA_SUPABASE_ANON_KEY", "secret-key"}})).contains("secret"));
}

}  // namespace
}  // namespace korvanta
