// The preferences plug-in: values survive a restart, writes replace the file atomically, bad
// arguments and unsavable files answer errors, and a damaged file is moved aside and reported.
#include "plugins/preferences/preferences_plugin.h"
#include "tests/plugins/method_call_helper.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace korvanta::plugins {
namespace {

using runtime::MethodResponse;
using testing::callMethod;

// Converted once so every call in this file addresses the same channel the plug-in registers on.
const QString kChannel = QString::fromLatin1(runtime::channels::kPreferences);

// Leaves "value" out entirely when none is given, so a test can send a call that lacks it, e.g.
// args("gone") gives {"key": "gone"}, and args("a") is the setString case that must be refused.
QVariantMap args(const QString& key, const QVariant& value = {}) {
    QVariantMap map{{QStringLiteral("key"), key}};
    if (value.isValid()) {
        map.insert(QStringLiteral("value"), value);
    }
    return map;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable or missing file reads as an empty array, so a comparison fails instead of the
    // test stopping here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class PreferencesPluginTest : public ::testing::Test {
protected:
    // The file sits one folder below the temporary directory, and the first test never creates
    // that folder, so a successful save there means the plug-in makes the folder itself.
    QString path() const { return dir_.filePath(QStringLiteral("prefs/preferences.json")); }
    // The new plug-in registers its handler on the shared messenger_, so at most one plug-in
    // should exist at a time.
    std::unique_ptr<PreferencesPlugin> makePlugin() {
        return std::make_unique<PreferencesPlugin>(&messenger_, path());
    }
    // Goes through the messenger, not the plug-in object, so the channel's method dispatch and
    // argument checks are exercised too.
    MethodResponse call(const QString& method, const QVariant& arguments = {}) {
        return callMethod(&messenger_, kChannel, method, arguments);
    }
    // Only names matching preferences.json.corrupt-* in the file's own folder count, so a snapshot
    // or leftover elsewhere in dir_ is never mistaken for a moved-aside file.
    QStringList movedAsideFiles() const {
        return QDir(QFileInfo(path()).absolutePath())
            .entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::Files);
    }

    // Deleted with its contents when the fixture goes away, so every test starts with no
    // preferences file.
    QTemporaryDir dir_;
    runtime::LocalMessenger messenger_;
};

TEST_F(PreferencesPluginTest, ValuesRoundTripAndSurviveARestart) {
    auto plugin = makePlugin();
    // The empty middle entry checks that empty strings survive inside a stored list; the Cyrillic
    // text checks non-ASCII survives the file.
    const QStringList list{QStringLiteral("один"), QString(), QStringLiteral("three")};
    EXPECT_EQ(call("setString", args("token", QStringLiteral("значение"))).value, QVariant(true));
    EXPECT_EQ(call("setStringList", args("recent", list)).value, QVariant(true));
    EXPECT_EQ(call("setString", args("gone", QStringLiteral("x"))).value, QVariant(true));
    EXPECT_EQ(call("remove", args("gone")).value, QVariant(true));
    // Removing a key that was never stored still reports success rather than an error.
    EXPECT_EQ(call("remove", args("never-set")).value, QVariant(true));

    // A new plug-in over the same file: what was stored before.
    plugin.reset();
    // The old plug-in was destroyed first; the last test file shows a destroyed plug-in removes
    // its channel handler, so destroying it after this one registered could remove the new
    // handler.
    plugin = makePlugin();
    EXPECT_EQ(call("getString", args("token")).value.toString(), QStringLiteral("значение"));
    EXPECT_EQ(call("getStringList", args("recent")).value.toStringList(), list);
    const MethodResponse missing = call("getString", args("gone"));
    ASSERT_TRUE(missing.isSuccess());
    // An absent key is a successful call with an invalid value, not an error.
    EXPECT_FALSE(missing.value.isValid());
    // A key of the other type reads as absent rather than converted.
    EXPECT_FALSE(call("getStringList", args("token")).value.isValid());
    EXPECT_FALSE(call("getString", args("recent")).value.isValid());

    const QVariantMap all = call("getAll").value.toMap();
    // QVariantMap keeps keys sorted, hence "recent" before "token"; "gone" is missing because its
    // removal was saved.
    EXPECT_EQ(all.keys(), (QStringList{QStringLiteral("recent"), QStringLiteral("token")}));
    EXPECT_EQ(all.value(QStringLiteral("recent")).toStringList(), list);
    // The file was never damaged, so this start reports no recovery.
    EXPECT_EQ(call("recovered").value, QVariant(false));

    EXPECT_EQ(call("clear").value, QVariant(true));
    EXPECT_TRUE(call("getAll").value.toMap().isEmpty());
    plugin.reset();
    plugin = makePlugin();
    // The cleared state was saved, so a fresh plug-in over the same file also sees nothing.
    EXPECT_TRUE(call("getAll").value.toMap().isEmpty());
}

TEST_F(PreferencesPluginTest, WritesReplaceTheFileRatherThanRewritingItInPlace) {
    auto plugin = makePlugin();
    ASSERT_EQ(call("setString", args("a", QStringLiteral("old"))).value, QVariant(true));
    const QByteArray before = readFile(path());
    // A second name for the current file: an in-place rewrite would change what it shows.
    const QString snapshot = dir_.filePath(QStringLiteral("snapshot.json"));
    // A POSIX hard link: both names share the file's contents, so a rewrite in place would show
    // the new bytes under snapshot too, while writing a new file and renaming it over the old name
    // leaves the snapshot with the old bytes. The snapshot lives outside the prefs folder, so the
    // folder listing below still expects only preferences.json.
    ASSERT_EQ(::link(QFile::encodeName(path()).constData(),
                     QFile::encodeName(snapshot).constData()),
              0);

    ASSERT_EQ(call("setString", args("a", QStringLiteral("new"))).value, QVariant(true));
    EXPECT_EQ(readFile(snapshot), before);
    // Read through the plug-in's own name, the file must already hold the second value.
    const QJsonDocument now = QJsonDocument::fromJson(readFile(path()));
    EXPECT_EQ(now.object().value(QStringLiteral("a")).toString(), QStringLiteral("new"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("preferences.json")});
}

TEST_F(PreferencesPluginTest, AFailedSaveAnswersAnErrorAndChangesNothing) {
    auto plugin = makePlugin();
    ASSERT_EQ(call("setString", args("a", QStringLiteral("kept"))).value, QVariant(true));
    // Replace the file with a folder of the same name: no save can succeed now.
    ASSERT_TRUE(QFile::remove(path()));
    // A directory now stands at the file's path, so neither an in-place write nor a rename onto it
    // can succeed.
    ASSERT_TRUE(QDir().mkpath(path()));

    // Every method that changes the store, including clear with no arguments, must report the
    // write failure.
    for (const auto& [method, arguments] :
         std::vector<std::pair<QString, QVariant>>{{"setString", args("a", QStringLiteral("lost"))},
                                                   {"setStringList", args("b", QStringList{})},
                                                   {"remove", args("a")},
                                                   {"clear", {}}}) {
        const MethodResponse response = call(method, arguments);
        // Streaming the method name tells which loop iteration failed.
        EXPECT_EQ(response.code, QString::fromLatin1(PreferencesPlugin::kWriteFailedCode))
            << method.toStdString();
        EXPECT_FALSE(response.message.isEmpty());
    }
    // The in-memory value is still "kept": a failed save does not change what later reads answer.
    EXPECT_EQ(call("getString", args("a")).value.toString(), QStringLiteral("kept"));
    // The list that failed to save was not added either.
    EXPECT_FALSE(call("getStringList", args("b")).value.isValid());
}

TEST_F(PreferencesPluginTest, BadArgumentsAndUnknownMethods) {
    auto plugin = makePlugin();
    // Each case must be refused: no arguments, a non-map, an empty key, a non-string key, a
    // missing value, a value of the wrong type, a non-list, a list holding a non-string, and
    // remove without a key.
    testing::expectBadArguments(&messenger_, kChannel, {
        {"getString", {}},
        {"getString", QStringLiteral("key")},
        {"getString", args(QString())},
        {"getString", QVariantMap{{QStringLiteral("key"), 7}}},
        {"setString", args("a")},
        {"setString", args("a", 42)},
        {"setStringList", args("a", QStringLiteral("not a list"))},
        {"setStringList", args("a", QVariantList{QStringLiteral("x"), 1})},
        {"remove", QVariantMap{}},
    });
    // Refused calls store nothing and never create the file.
    EXPECT_TRUE(call("getAll").value.toMap().isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
    // An unknown method answers NotImplemented, not a bad-arguments error.
    EXPECT_EQ(call("setBool", args("a", true)).kind, MethodResponse::Kind::NotImplemented);
}

TEST_F(PreferencesPluginTest, ADamagedFileIsMovedAsideAndReported) {
    // Cases: truncated JSON, valid JSON that is an array rather than an object, non-text bytes
    // with an embedded zero (so the length of 10 is given explicitly), and an empty file, which
    // counts as damaged rather than as an empty store.
    const QByteArray damaged[] = {
        QByteArray("{\"a\": \"unterminated"),
        QByteArray("[\"an array\", \"not an object\"]"),
        QByteArray("\xff\xfe\x00garbage", 10),
        QByteArray(),
    };
    for (const QByteArray& bytes : damaged) {
        // The folder is wiped each round so moved-aside files from earlier rounds do not break the
        // exactly-one count.
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        writeFile(path(), bytes);

        auto plugin = makePlugin();
        // The damaged bytes are printed to tell which case failed.
        EXPECT_EQ(call("recovered").value, QVariant(true)) << bytes.toStdString();
        EXPECT_TRUE(call("getAll").value.toMap().isEmpty());
        const QStringList aside = movedAsideFiles();
        ASSERT_EQ(aside.size(), 1);
        // The moved-aside file holds exactly the damaged bytes, unchanged.
        EXPECT_EQ(readFile(QFileInfo(path()).absolutePath() + QLatin1Char('/') + aside.first()),
                  bytes);
        // The store reports the absolute path of the file it moved aside, the same path found on
        // disk.
        EXPECT_EQ(plugin->store().recoveredPath(),
                  QFileInfo(path()).absolutePath() + QLatin1Char('/') + aside.first());

        // The store works on a fresh file afterwards.
        EXPECT_EQ(call("setString", args("a", QStringLiteral("b"))).value, QVariant(true));
        plugin.reset();
        plugin = makePlugin();
        // After a good save the next start finds a healthy file, so the recovered flag does not
        // carry over into later starts.
        EXPECT_EQ(call("recovered").value, QVariant(false));
        EXPECT_EQ(call("getString", args("a")).value.toString(), QStringLiteral("b"));
    }
}

TEST_F(PreferencesPluginTest, EntriesOfOtherTypesAreKeptButReadAsAbsent) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    // A number, a list holding a number, a string and an object: only the string is of a type this
    // store reads.
    writeFile(path(), R"({"n": 3, "mixed": ["a", 1], "s": "text", "o": {"x": null}})");
    auto plugin = makePlugin();
    EXPECT_EQ(call("recovered").value, QVariant(false));
    // getAll answers only the string entry; the others stay in the file but are hidden from reads.
    EXPECT_EQ(call("getAll").value.toMap(),
              (QVariantMap{{QStringLiteral("s"), QStringLiteral("text")}}));
    // A list with a non-string element does not count as a string list.
    EXPECT_FALSE(call("getStringList", args("mixed")).value.isValid());
    ASSERT_EQ(call("setString", args("s", QStringLiteral("changed"))).value, QVariant(true));
    // Entries this store does not understand are not thrown away by a save.
    const QJsonObject saved = QJsonDocument::fromJson(readFile(path())).object();
    // The save that changed "s" wrote the unread number and object back untouched.
    EXPECT_EQ(saved.value(QStringLiteral("n")).toInt(), 3);
    EXPECT_TRUE(saved.value(QStringLiteral("o")).isObject());
}

}  // namespace
}  // namespace korvanta::plugins
