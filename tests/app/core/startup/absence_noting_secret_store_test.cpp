// AbsenceNotingSecretStore: a key the keyring answered "none" for (or that was removed) is not
// asked for again until a write; every other read goes to the keyring, and a failure is no note.
#include "core/startup/absence_noting_secret_store.h"

#include "platform/async/wait_for.h"
#include "platform/core/exception.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta {
namespace {

using platform::async::waitFor;
using platform::supabase::MemorySecretStore;
using platform::supabase::SecretStore;

// The keyring: values in memory, every read counted, failing on request.
class CountingStore : public SecretStore {
public:
    int reads = 0;
    bool failing = false;
    MemorySecretStore held;

    Task<std::optional<QByteArray>> read(QString key) override {
        ++reads;
        if (failing) throw Exception(QStringLiteral("the keyring does not answer"));
        co_return co_await held.read(std::move(key));
    }
    Task<void> write(QString key, QByteArray value) override {
        if (failing) throw Exception(QStringLiteral("the keyring does not answer"));
        co_await held.write(std::move(key), std::move(value));
    }
    Task<void> remove(QString key) override {
        if (failing) throw Exception(QStringLiteral("the keyring does not answer"));
        co_await held.remove(std::move(key));
    }
};

class AbsenceNotingSecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto inner = std::make_unique<CountingStore>();
        keyring = inner.get();
        store = std::make_unique<AbsenceNotingSecretStore>(std::move(inner), noteFile());
    }
    QString noteFile() const { return dir.filePath(QStringLiteral("nested/absent")); }
    // A second start: a new store over the same keyring and note.
    std::unique_ptr<AbsenceNotingSecretStore> restarted(std::unique_ptr<CountingStore> inner) const {
        return std::make_unique<AbsenceNotingSecretStore>(std::move(inner), noteFile());
    }

    QTemporaryDir dir;
    CountingStore* keyring = nullptr;
    std::unique_ptr<AbsenceNotingSecretStore> store;
};

TEST_F(AbsenceNotingSecretStoreTest, AKeyTheKeyringLacksIsNotAskedForAgainUntilWritten) {
    const QString key = QStringLiteral("sb-local-auth-token");
    EXPECT_EQ(waitFor(store->read(key)), std::nullopt);
    EXPECT_EQ(keyring->reads, 1);
    EXPECT_TRUE(QFile::exists(noteFile()));
    EXPECT_EQ(waitFor(store->read(key)), std::nullopt);
    EXPECT_EQ(keyring->reads, 1);  // answered from the note
    // Another key is asked for.
    EXPECT_EQ(waitFor(store->read(QStringLiteral("other"))), std::nullopt);
    EXPECT_EQ(keyring->reads, 2);

    // A sign-in writes the session: the next read asks the keyring and gets it.
    waitFor(store->write(key, QByteArray("session")));
    EXPECT_EQ(waitFor(store->read(key)), std::optional<QByteArray>("session"));
    EXPECT_EQ(keyring->reads, 3);
    // The note names only keys, never a value.
    QFile note(noteFile());
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_FALSE(note.readAll().contains("session"));
    note.close();

    // A sign-out removes it: noted again, and a later start does not ask.
    waitFor(store->remove(key));
    auto inner = std::make_unique<CountingStore>();
    CountingStore* second = inner.get();
    auto again = restarted(std::move(inner));
    EXPECT_EQ(waitFor(again->read(key)), std::nullopt);
    EXPECT_EQ(second->reads, 0);
}

TEST_F(AbsenceNotingSecretStoreTest, FailuresAreNoAnswerAndAWriteIsNeverHiddenByTheNote) {
    const QString key = QStringLiteral("sb-local-auth-token");
    // A keyring that fails notes nothing: the next start asks again.
    keyring->failing = true;
    EXPECT_THROW(waitFor(store->read(key)), Exception);
    EXPECT_FALSE(QFile::exists(noteFile()));
    EXPECT_THROW(waitFor(store->remove(key)), Exception);
    EXPECT_FALSE(QFile::exists(noteFile()));

    // Noted as absent, then a write that fails: the note is gone all the same, so a value the
    // keyring may have taken is read at the next start.
    keyring->failing = false;
    EXPECT_EQ(waitFor(store->read(key)), std::nullopt);
    ASSERT_TRUE(QFile::exists(noteFile()));
    keyring->failing = true;
    EXPECT_THROW(waitFor(store->write(key, QByteArray("session"))), Exception);
    keyring->failing = false;
    const int before = keyring->reads;
    EXPECT_EQ(waitFor(store->read(key)), std::nullopt);
    EXPECT_EQ(keyring->reads, before + 1);

    // A session stored before the note existed (an earlier version) is found.
    auto inner = std::make_unique<CountingStore>();
    waitFor(inner->held.write(QStringLiteral("kept"), QByteArray("old session")));
    auto again = restarted(std::move(inner));
    EXPECT_EQ(waitFor(again->read(QStringLiteral("kept"))), std::optional<QByteArray>("old session"));
}

}  // namespace
}  // namespace korvanta
