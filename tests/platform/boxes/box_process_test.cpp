// The lock file between processes: while a child process holds a box open, this process
// cannot open it, and the other way round.
#include "box_test_support.h"

#include "platform/core/exception.h"

#include <QProcess>

namespace korvanta::platform::boxes {
namespace {

using namespace testing;

class BoxProcessTest : public BoxDirTest {
protected:
    void start(QProcess& child) {
        child.setProgram(QStringLiteral(BOX_LOCK_HOLDER));
        child.setArguments({dir(), QStringLiteral("shared")});
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForReadyRead(10000));
    }
    void finish(QProcess& child) {
        child.closeWriteChannel();
        ASSERT_TRUE(child.waitForFinished(10000));
    }
};

TEST_F(BoxProcessTest, ABoxOpenInAnotherProcessCannotBeOpened) {
    QProcess child;
    start(child);
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("open"));
    try {
        open(QStringLiteral("shared"));
        FAIL() << "opened a box another process holds";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("another process"))) << e.message().toStdString();
    }
    finish(child);
    EXPECT_EQ(child.exitCode(), 0);
    // Released with the child's exit: now it opens.
    auto box = open(QStringLiteral("shared"));
    EXPECT_TRUE(box->isOpen());
}

TEST_F(BoxProcessTest, AnotherProcessCannotOpenABoxWeHold) {
    auto box = open(QStringLiteral("shared"));
    box->put("a", 1);
    QProcess child;
    start(child);
    EXPECT_TRUE(child.readLine().startsWith("refused: "));
    finish(child);
    EXPECT_EQ(child.exitCode(), 2);
    EXPECT_EQ(box->get("a"), BoxValue(1));
    EXPECT_TRUE(QFile::exists(lockPath("shared")));
}

} // namespace
} // namespace korvanta::platform::boxes
