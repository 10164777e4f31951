// The keyring's absence memo: a signed-out start is answered from the memo without asking the
// keyring, and a stored session is never hidden behind it.
#include "supabase_test_support.h"

#include "platform/async/task_scope.h"
#include "tests/support/task_gate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace korvanta::platform::supabase::testing {
namespace {

using platform::async::waitFor;

const QString kKey = QStringLiteral("sb-127-auth-token");

// A keyring whose entries outlive the store (a restart), counting what it is asked. Each call
// may be made to fail, and a read can be held at a gate.
class CountingKeyring : public SecretStore {
public:
    explicit CountingKeyring(QHash<QString, QByteArray>* entries) : entries_(entries) {}

    Task<std::optional<QByteArray>> read(QString key) override {
        ++reads;
        // The answer as it stood when the keyring was asked.
        const auto it = entries_->constFind(key);
        const std::optional<QByteArray> answer =
            it == entries_->constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
        co_await readGate.wait();
        if (failReads) {
            throw Exception("Keyring error 2: no answer");
        }
        co_return answer;
    }
    Task<void> write(QString key, QByteArray value) override {
        ++writes;
        if (onWrite) {
            onWrite(key);
        }
        if (failWrites) {
            throw Exception("Keyring error 4: the prompt was dismissed");
        }
        entries_->insert(key, value);
        co_return;
    }
    Task<void> remove(QString key) override {
        ++removals;
        if (failRemovals) {
            throw Exception("Keyring error 4: the prompt was dismissed");
        }
        entries_->remove(key);
        co_return;
    }

    int reads = 0;
    int writes = 0;
    int removals = 0;
    bool failReads = false;
    bool failWrites = false;
    bool failRemovals = false;
    std::function<void(const QString&)> onWrite;
    test::TaskGate readGate{true};

private:
    QHash<QString, QByteArray>* entries_;
};

class AbsenceMemoTest : public ::testing::Test {
protected:
    // One run's store over the shared keyring entries and memo file.
    std::unique_ptr<AbsenceMemoSecretStore> run(CountingKeyring** keyring) {
        auto inner = std::make_unique<CountingKeyring>(&entries);
        *keyring = inner.get();
        return std::make_unique<AbsenceMemoSecretStore>(std::move(inner), memoFile());
    }
    QString memoFile() const { return dir.filePath(QStringLiteral("app/keyring-absent-keys")); }
    bool memoLists(const QString& key) const {
        QFile file(memoFile());
        return file.open(QIODevice::ReadOnly) && file.readAll().split('\n').contains(key.toUtf8());
    }

    QTemporaryDir dir;
    QHash<QString, QByteArray> entries;
};

// Nothing stored: the first run asks the keyring and remembers; the next runs do not ask again,
// for that key only.
TEST_F(AbsenceMemoTest, AnsweredAbsenceSparesTheNextRunsTheKeyring) {
    CountingKeyring* keyring = nullptr;
    auto first = run(&keyring);
    EXPECT_FALSE(AbsenceMemoSecretStore::listsAnyKey(memoFile()));
    EXPECT_FALSE(waitFor(first->read(kKey)).has_value());
    EXPECT_EQ(keyring->reads, 1);
    EXPECT_TRUE(memoLists(kKey));
    EXPECT_TRUE(AbsenceMemoSecretStore::listsAnyKey(memoFile()));

    for (int restart = 0; restart < 2; ++restart) {
        auto next = run(&keyring);
        EXPECT_FALSE(waitFor(next->read(kKey)).has_value());
        EXPECT_EQ(keyring->reads, 0);
    }
    const QString other = QStringLiteral("sb-other-auth-token");
    auto last = run(&keyring);
    EXPECT_FALSE(waitFor(last->read(other)).has_value());
    EXPECT_EQ(keyring->reads, 1);
    EXPECT_TRUE(memoLists(kKey) && memoLists(other));
}

// A value written is never hidden: the key leaves the memo before the keyring is written, so
// even a run that ends in between (or a write the keyring refuses) asks the keyring next time.
TEST_F(AbsenceMemoTest, AWrittenValueIsAlwaysAskedForAgain) {
    for (const bool keyringRefuses : {false, true}) {
        SCOPED_TRACE(keyringRefuses ? "the keyring refuses the write" : "the write succeeds");
        entries.clear();
        CountingKeyring* keyring = nullptr;
        auto first = run(&keyring);
        ASSERT_FALSE(waitFor(first->read(kKey)).has_value());
        ASSERT_TRUE(memoLists(kKey));
        keyring->failWrites = keyringRefuses;
        bool listedDuringWrite = true;
        keyring->onWrite = [&](const QString& key) { listedDuringWrite = memoLists(key); };
        if (keyringRefuses) {
            EXPECT_THROW(waitFor(first->write(kKey, "session")), Exception);
        } else {
            waitFor(first->write(kKey, "session"));
        }
        EXPECT_FALSE(listedDuringWrite);

        auto next = run(&keyring);
        const std::optional<QByteArray> stored = waitFor(next->read(kKey));
        EXPECT_EQ(keyring->reads, 1);
        EXPECT_EQ(stored.has_value(), !keyringRefuses);
        EXPECT_EQ(memoLists(kKey), keyringRefuses);
        EXPECT_EQ(AbsenceMemoSecretStore::listsAnyKey(memoFile()), keyringRefuses);
    }
}

// Only the keyring's own answer that nothing is there is remembered: not a failed read, not a
// failed removal, not a value found.
TEST_F(AbsenceMemoTest, OnlyAnAnsweredAbsenceIsRemembered) {
    struct Case {
        const char* name;
        bool stored;
        bool failReads;
        bool failRemovals;
        bool remove;
        bool remembered;
    };
    const Case cases[] = {
        {"a value found", true, false, false, false, false},
        {"a read that fails", false, true, false, false, false},
        {"a removal that fails", true, false, true, true, false},
        {"a removal that succeeds", true, false, false, true, true},
        {"a removal of nothing", false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(memoFile());
        entries.clear();
        if (c.stored) {
            entries.insert(kKey, "session");
        }
        CountingKeyring* keyring = nullptr;
        auto store = run(&keyring);
        keyring->failReads = c.failReads;
        keyring->failRemovals = c.failRemovals;
        if (c.remove) {
            if (c.failRemovals) {
                EXPECT_THROW(waitFor(store->remove(kKey)), Exception);
            } else {
                waitFor(store->remove(kKey));
            }
        } else if (c.failReads) {
            EXPECT_THROW(waitFor(store->read(kKey)), Exception);
        } else {
            EXPECT_TRUE(waitFor(store->read(kKey)).has_value());
        }
        EXPECT_EQ(memoLists(kKey), c.remembered);
    }
}

// A read still waiting for the keyring when a session is written: its answer ("nothing") is
// older than the write and is not remembered.
TEST_F(AbsenceMemoTest, AnAbsenceOvertakenByAWriteIsNotRemembered) {
    CountingKeyring* keyring = nullptr;
    auto store = run(&keyring);
    keyring->readGate.close();
    TaskScope scope;
    std::optional<std::optional<QByteArray>> answer;
    scope.launch([](AbsenceMemoSecretStore* s, std::optional<std::optional<QByteArray>>* out) -> Task<void> {
        *out = co_await s->read(kKey);
    }(store.get(), &answer));
    ASSERT_EQ(keyring->readGate.waiting(), 1);
    waitFor(store->write(kKey, "session"));
    keyring->readGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
    EXPECT_FALSE(memoLists(kKey));

    auto next = run(&keyring);
    EXPECT_EQ(waitFor(next->read(kKey)), QByteArray("session"));
}

// A memo that cannot be read (here: a folder in its place) means asking the keyring every time.
TEST_F(AbsenceMemoTest, AnUnreadableMemoAsksTheKeyring) {
    ASSERT_TRUE(QDir().mkpath(memoFile()));
    CountingKeyring* keyring = nullptr;
    auto store = run(&keyring);
    EXPECT_FALSE(waitFor(store->read(kKey)).has_value());
    EXPECT_FALSE(waitFor(store->read(kKey)).has_value());
    EXPECT_EQ(keyring->reads, 2);
    waitFor(store->write(kKey, "session"));
    EXPECT_EQ(waitFor(store->read(kKey)), QByteArray("session"));
}

// The whole client over the memo, as the program runs it: sign in, restart signed in, sign
// out, restart signed out without asking the keyring, sign in again, restart signed in.
class AbsenceMemoClientTest : public SupabaseTest {
protected:
    CountingKeyring* restart() {
        client.reset();
        auto inner = std::make_unique<CountingKeyring>(&entries);
        CountingKeyring* keyring = inner.get();
        SupabaseOptions opts = options();
        opts.secretStore = std::make_shared<FallbackSecretStore>(
            std::make_unique<AbsenceMemoSecretStore>(std::move(inner), dir.filePath("memo")), 5s);
        startClient(opts);
        return keyring;
    }

    QTemporaryDir dir;
    QHash<QString, QByteArray> entries;
};

TEST_F(AbsenceMemoClientTest, SessionSurvivesRestartsAndSignOutIsRemembered) {
    CountingKeyring* keyring = restart();
    EXPECT_EQ(keyring->reads, 1);
    EXPECT_FALSE(client->auth().currentSession().has_value());

    keyring = restart();
    EXPECT_EQ(keyring->reads, 0);
    const QString token = makeJwt(nowSeconds() + 3600);
    signIn(token, "refresh-1");
    waitFor(client->auth().flushStorage());

    keyring = restart();
    EXPECT_EQ(keyring->reads, 1);
    ASSERT_TRUE(client->auth().currentSession().has_value());
    EXPECT_EQ(client->auth().currentSession()->accessToken, token);

    server.enqueue(CannedResponse::empty(204));
    waitFor(client->auth().signOut());
    waitFor(client->auth().flushStorage());
    keyring = restart();
    EXPECT_EQ(keyring->reads, 0);
    EXPECT_FALSE(client->auth().currentSession().has_value());

    signIn(token, "refresh-2");
    waitFor(client->auth().flushStorage());
    keyring = restart();
    EXPECT_EQ(keyring->reads, 1);
    ASSERT_TRUE(client->auth().currentSession().has_value());
    EXPECT_EQ(client->auth().currentSession()->refreshToken, "refresh-2");
}

} // namespace
} // namespace korvanta::platform::supabase::testing
