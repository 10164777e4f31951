// The configuration layers: built in, then the user's file, then the environment; and the
// refusals, each naming where the value came from. The map's tile hosts are layered the same way
// and may only ever be a host: a tile URL is the host and a fixed path.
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

TEST_F(BackendConfigTest, TileHostsAreLayeredAsTheBackendAddressIs) {
    // None is built in.
    auto config = load(dir.filePath("absent.env"));
    EXPECT_FALSE(config.contains("MAP_TILES_RU_HOST"));
    EXPECT_FALSE(config.contains("MAP_TILES_STYLE_HOST"));

    // The user's file sets both; each is held as its origin, https when no scheme is written.
    const QString own = write("own.env", "MAP_TILES_RU_HOST=tiles.example.org\n"
                                         "MAP_TILES_STYLE_HOST=http://{s}.Basemaps.example.org:8080\n");
    config = load(own);
    EXPECT_EQ(config.value("MAP_TILES_RU_HOST"), "https://tiles.example.org");
    EXPECT_EQ(config.value("MAP_TILES_STYLE_HOST"), "http://{s}.basemaps.example.org:8080");

    // The environment wins over the file, key by key.
    config = load(own, environment({{"KORVANTA_MAP_TILES_RU_HOST", "http://127.0.0.1:8081"}}));
    EXPECT_EQ(config.value("MAP_TILES_RU_HOST"), "http://127.0.0.1:8081");
    EXPECT_EQ(config.value("MAP_TILES_STYLE_HOST"), "http://{s}.basemaps.example.org:8080");
}

TEST_F(BackendConfigTest, ATileHostThatIsMoreThanAHostIsRefusedWithItsSource) {
    struct Case {
        const char* key;
        const char* value;
    };
    // Each would move the tile requests elsewhere than a host's fixed path.
    const QList<Case> refused{
        {"MAP_TILES_RU_HOST", "tiles.example.org/other/path"},
        {"MAP_TILES_RU_HOST", "https://tiles.example.org/"},
        {"MAP_TILES_RU_HOST", "https://tiles.example.org/../x"},
        {"MAP_TILES_RU_HOST", "tiles.example.org?l=other"},
        {"MAP_TILES_RU_HOST", "tiles.example.org#x"},
        {"MAP_TILES_RU_HOST", "ftp://tiles.example.org"},
        {"MAP_TILES_RU_HOST", "file:///etc/passwd"},
        {"MAP_TILES_RU_HOST", "javascript:alert(1)"},
        {"MAP_TILES_RU_HOST", "https://user:secret@tiles.example.org"},
        {"MAP_TILES_RU_HOST", "attacker.example@tiles.example.org"},
        {"MAP_TILES_RU_HOST", "tiles.example.org:0"},
        {"MAP_TILES_RU_HOST", "tiles.example.org:65536"},
        {"MAP_TILES_RU_HOST", "tiles example.org"},
        {"MAP_TILES_RU_HOST", "-tiles.example.org"},
        {"MAP_TILES_RU_HOST", "tiles..example.org"},
        {"MAP_TILES_RU_HOST", "tiles.example.org\n/evil"},
        // The Russian-language source has no subdomains to put there.
        {"MAP_TILES_RU_HOST", "{s}.tiles.example.org"},
        {"MAP_TILES_STYLE_HOST", "basemaps.{s}.example.org"},
        {"MAP_TILES_STYLE_HOST", "{s}"},
        {"MAP_TILES_STYLE_HOST", "{x}.basemaps.example.org"},
        {"MAP_TILES_STYLE_HOST", "https://{s}.basemaps.example.org/dark_all"},
    };
    int index = 0;
    for (const Case& c : refused) {
        const QString key = QString::fromLatin1(c.key);
        const QString value = QString::fromLatin1(c.value);
        // From the user's file (quoted, so that a "#" or a line break is part of the value) ...
        QString quoted = value;
        quoted.replace(u'\n', QStringLiteral("\\n"));
        const QString file = write(QStringLiteral("bad_%1.env").arg(index++),
                                   QStringLiteral("%1=\"%2\"\n").arg(key, quoted).toUtf8());
        const QString fromFile = refusal(file, {});
        EXPECT_TRUE(fromFile.startsWith(key + " from " + file + " is not a map tile host")) << fromFile.toStdString();
        // ... and from the environment.
        QProcessEnvironment env;
        env.insert("KORVANTA_" + key, value);
        const QString fromEnvironment = refusal(QString(), env);
        EXPECT_TRUE(fromEnvironment.startsWith(key + " from the environment variable KORVANTA_" + key +
                                               " is not a map tile host"))
            << fromEnvironment.toStdString();
    }
    // An empty one is a mistake too, as for the backend's values.
    EXPECT_EQ(refusal(QString(), environment({{"KORVANTA_MAP_TILES_STYLE_HOST", " "}})),
              "The environment variable KORVANTA_MAP_TILES_STYLE_HOST is set but empty");
}

}  // namespace
}  // namespace korvanta
