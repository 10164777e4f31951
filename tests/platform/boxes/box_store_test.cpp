// Asynchronous opening through BoxStore and the BoxHelper facade: shared openings, failures
// reaching (or not reaching) the caller, and get's refusal to open or to convert kinds.
#include "box_test_support.h"

#include "platform/async/task_scope.h"
#include "platform/async/wait_for.h"
#include "platform/boxes/box_helper.h"
#include "platform/boxes/frame_codec.h"
#include "platform/core/exception.h"
#include "platform/log/log_capture.h"
#include "platform/log/logger.h"
#include "tests/support/event_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace korvanta::platform::boxes {
namespace {

using namespace testing;
using async::Task;
using async::waitFor;

// A data file that cannot be opened: a folder stands where the file should be.
void makeUnopenable(const QString& dataPath) {
    ASSERT_TRUE(QDir().mkpath(dataPath));
}

class BoxStoreTest : public BoxDirTest {
protected:
    void SetUp() override {
        store_ = std::make_unique<BoxStore>(dir());
        BoxHelper::setStore(store_.get());
    }
    void TearDown() override {
        BoxHelper::setStore(nullptr);
        store_.reset();
    }

    std::unique_ptr<BoxStore> store_;
};

Task<void> openInto(BoxStore* store, QString name, std::shared_ptr<Box>* out, QString* error) {
    try {
        *out = co_await store->open(name);
    } catch (const Exception& e) {
        *error = e.toString();
    }
}

TEST_F(BoxStoreTest, ConcurrentOpensShareOneOpening) {
    std::shared_ptr<Box> a;
    std::shared_ptr<Box> b;
    QString errorA;
    QString errorB;
    {
        TaskScope scope;
        scope.launch(openInto(store_.get(), QStringLiteral("Cache"), &a, &errorA));
        scope.launch(openInto(store_.get(), QStringLiteral("cache"), &b, &errorB));
        EXPECT_TRUE(store_->isOpening(QStringLiteral("cache")));
        EXPECT_EQ(BoxHelper::boxOrNull(QStringLiteral("cache")), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scope.activeCount() == 0; }, 10000));
    }
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b); // one opening, one box (a second one would have been refused by the lock)
    EXPECT_TRUE(errorA.isEmpty() && errorB.isEmpty());
    EXPECT_FALSE(store_->isOpening(QStringLiteral("cache")));
    EXPECT_EQ(BoxHelper::boxOrNull(QStringLiteral("CACHE")), a);
    // An open box is answered at once.
    EXPECT_EQ(waitFor(store_->open(QStringLiteral("cache"))), a);
}

TEST_F(BoxStoreTest, GetNeverOpensABox) {
    {
        auto box = open(QStringLiteral("chat_prefs"));
        box->put("pinned", QStringList{"room1"});
    }
    // The file holds the key, but nobody has opened the box in this run.
    EXPECT_EQ(BoxHelper::get(QStringLiteral("chat_prefs"), "pinned", QStringList{"default"}), QStringList{"default"});
    EXPECT_FALSE(store_->isOpen(QStringLiteral("chat_prefs")));
    EXPECT_FALSE(store_->isOpening(QStringLiteral("chat_prefs")));
    waitFor(BoxHelper::box(QStringLiteral("chat_prefs")));
    EXPECT_EQ(BoxHelper::get(QStringLiteral("chat_prefs"), "pinned", QStringList{}), QStringList{"room1"});
}

TEST_F(BoxStoreTest, GetAnswersTheDefaultForAnotherKindNullOrAbsence) {
    waitFor(BoxHelper::put(QStringLiteral("settings"), "preferred_locale", "ru"));
    waitFor(BoxHelper::put(QStringLiteral("settings"), "eula_accepted", true));
    waitFor(BoxHelper::put(QStringLiteral("settings"), "nothing", BoxValue()));
    waitFor(BoxHelper::put(QStringLiteral("settings"), "count", 7));
    waitFor(BoxHelper::put(QStringLiteral("settings"), "ids", BoxList{BoxValue("a"), BoxValue("b")}));
    const QString s = QStringLiteral("settings");
    EXPECT_EQ(BoxHelper::get(s, "preferred_locale", "en"), QStringLiteral("ru"));
    EXPECT_TRUE(BoxHelper::get(s, "eula_accepted", false));
    // A boolean asked where a text is stored, and the other way round: the default.
    EXPECT_TRUE(BoxHelper::get(s, "preferred_locale", true));
    EXPECT_EQ(BoxHelper::get(s, "eula_accepted", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(BoxHelper::get(s, "count", 1.5), 1.5);
    EXPECT_EQ(BoxHelper::get(s, "count", 0), 7);
    EXPECT_EQ(BoxHelper::get(s, "nothing", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(BoxHelper::get(s, "absent", "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(BoxHelper::get(s, "ids", QStringList{}), (QStringList{"a", "b"}));
    EXPECT_EQ(BoxHelper::get(s, "preferred_locale", QStringList{"x"}), QStringList{"x"});
    EXPECT_EQ(BoxHelper::get(QStringLiteral("../bad name"), "k", "dflt"), QStringLiteral("dflt"));
}

TEST_F(BoxStoreTest, PutSwallowsFailuresAndBoxLetsThemThrough) {
    makeUnopenable(dataPath("offline_posts"));
    log::LogCapture capture;
    EXPECT_NO_THROW(waitFor(BoxHelper::put(QStringLiteral("offline_posts"), "k", 1)));
    // The swallowed failure is logged where the logger writes at all: release builds log nothing.
    EXPECT_EQ(capture.contains(QStringLiteral("offline_posts")), log::Logger::enabled());
    EXPECT_THROW(waitFor(BoxHelper::box(QStringLiteral("offline_posts"))), Exception);
    EXPECT_EQ(BoxHelper::boxOrNull(QStringLiteral("offline_posts")), nullptr);
    EXPECT_TRUE(QFileInfo(dataPath("offline_posts")).isDir());
    // A refused key is a failure put swallows too; a later call opens afresh once the folder
    // is gone.
    ASSERT_TRUE(QDir().rmdir(dataPath("offline_posts")));
    EXPECT_NO_THROW(waitFor(BoxHelper::put(QStringLiteral("offline_posts"), QString(300, u'k'), 1)));
    auto box = waitFor(BoxHelper::box(QStringLiteral("offline_posts")));
    EXPECT_EQ(box->size(), 0);
    EXPECT_THROW(waitFor(BoxHelper::box(QStringLiteral("a/b"))), Exception);
}

TEST_F(BoxStoreTest, StartUpOpensInOrderAndKeepsWhatOpenedBeforeAFailure) {
    makeUnopenable(dataPath("offline_posts"));
    QStringList opened;
    for (const char* name : {"settings", "cache", "offline_posts", "offline_regions"}) {
        try {
            waitFor(store_->open(QString::fromLatin1(name)));
            opened.append(QString::fromLatin1(name));
        } catch (const Exception&) {
            break;
        }
    }
    EXPECT_EQ(opened, (QStringList{"settings", "cache"}));
    EXPECT_FALSE(store_->isOpen(QStringLiteral("offline_regions")));
    EXPECT_EQ(BoxHelper::get(QStringLiteral("offline_regions"), "active_id", "none"), QStringLiteral("none"));
}

TEST_F(BoxStoreTest, WithoutAStoreNothingFailsButBox) {
    BoxHelper::setStore(nullptr);
    EXPECT_EQ(BoxHelper::get(QStringLiteral("settings"), "eula_accepted", false), false);
    EXPECT_NO_THROW(waitFor(BoxHelper::put(QStringLiteral("settings"), "eula_accepted", true)));
    EXPECT_EQ(BoxHelper::boxOrNull(QStringLiteral("settings")), nullptr);
    EXPECT_THROW(waitFor(BoxHelper::box(QStringLiteral("settings"))), StateError);
}

TEST_F(BoxStoreTest, ClosingReleasesTheBox) {
    auto box = waitFor(store_->open(QStringLiteral("settings")));
    box->put("a", 1);
    store_->close(QStringLiteral("settings"));
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(QFile::exists(lockPath("settings")));
    EXPECT_EQ(BoxHelper::get(QStringLiteral("settings"), "a", 0), 0);
    auto again = waitFor(store_->open(QStringLiteral("settings")));
    EXPECT_NE(again, box);
    EXPECT_EQ(again->get("a"), BoxValue(1));
}

TEST_F(BoxStoreTest, AStoreDestroyedDuringAnOpeningFailsItsWaiters) {
    std::shared_ptr<Box> box;
    QString error;
    TaskScope scope;
    scope.launch(openInto(store_.get(), QStringLiteral("settings"), &box, &error));
    BoxHelper::setStore(nullptr);
    store_.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope.activeCount() == 0; }, 10000));
    EXPECT_FALSE(box);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Bad state: "))) << error.toStdString();
    // The box the worker opened is closed once the worker lets go of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(lockPath("settings")); }, korvanta::test::kEventWaitMs));
}

} // namespace
} // namespace korvanta::platform::boxes
