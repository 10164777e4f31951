// Task and TaskScope: results and exceptions reach the awaiting task, laziness, cancellation by
// destruction, and what happens to exceptions nobody awaits.
#include "platform/async/sleep.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/async/wait_for.h"
#include "platform/async/when_all.h"
#include "platform/core/exception.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

using namespace std::chrono_literals;

namespace korvanta::platform::async {
namespace {

// Fails the running test when an exception escapes a root task without a test expecting it.
class UnhandledExceptionsFail : public ::testing::Environment {
public:
    // Installed once for the whole run, so every test fails on an escaping exception unless it
    // installs its own handler for the time it expects one.
    void SetUp() override {
        TaskScope::setUnhandledExceptionHandler([](std::exception_ptr error) {
            ADD_FAILURE() << "unhandled exception in a task: " << errorText(error).toStdString();
        });
    }
    // An empty handler removes the failing handler after all tests have run.
    void TearDown() override { TaskScope::setUnhandledExceptionHandler({}); }
};
// Registered during static initialization so gtest runs SetUp before the first test; gtest takes
// ownership of the environment.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new UnhandledExceptionsFail);

// Counts its own destruction, so a test sees whether a frame was destroyed.
struct Tracker {
    explicit Tracker(int* destroyed) : destroyed(destroyed) {}
    Tracker(const Tracker&) = delete;
    ~Tracker() { ++*destroyed; }
    int* destroyed;
};

Task<int> answer(int value) {
    co_return value;
}

// Suspends on a timer, so the result arrives after a real event-loop turn, unlike answer; doubling
// makes 20 come back as 40.
Task<int> answerLater(int value) {
    co_await sleepFor(1ms);
    co_return value * 2;
}

// Throws only after resuming from the timer, so the exception has to travel out of a resumed
// frame.
Task<int> failLater(std::string message) {
    co_await sleepFor(1ms);
    throw Exception(QString::fromStdString(message));
}

// A move-only result checks that Task hands its value over by move.
Task<std::unique_ptr<int>> moveOnly() {
    co_return std::make_unique<int>(7);
}

// Expected 1 + 40 + 7 = 48: one immediate child, one that suspends and one with a move-only
// result.
Task<int> sumChildren() {
    const int a = co_await answer(1);
    const int b = co_await answerLater(20);
    auto c = co_await moveOnly();
    co_return a + b + *c;
}

Task<QString> catchChild() {
    try {
        co_await failLater("child failed");
    } catch (const Exception& e) {
        co_return e.toString();
    }
    // Reached only if the child did not throw.
    co_return QString();
}

// Catches nothing, so the child's exception passes through this frame to whatever awaits it, here
// waitFor.
Task<void> rethrowChild() {
    co_await failLater("passed on");
}

TEST(TaskTest, ResultsAndExceptionsReachTheAwaitingTask) {
    EXPECT_EQ(waitFor(sumChildren()), 1 + 40 + 7);
    EXPECT_EQ(waitFor(catchChild()), QStringLiteral("Exception: child failed"));
    try {
        waitFor(rethrowChild());
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("passed on"));
    }
}

Task<void> markStarted(bool* started) {
    *started = true;
    co_return;
}

// A task that is created but neither launched nor awaited never runs its body; only waitFor starts
// it.
TEST(TaskTest, IsLazyAndNeverRunsWhenDestroyedUnstarted) {
    bool started = false;
    {
        Task<void> task = markStarted(&started);
        EXPECT_FALSE(started);
    }
    EXPECT_FALSE(started);
    Task<void> task = markStarted(&started);
    waitFor(std::move(task));
    EXPECT_TRUE(started);
}

Task<void> sleepWithTracker(int* destroyed, bool* resumed) {
    Tracker tracker(destroyed);
    co_await sleepFor(5ms);
    *resumed = true;
}

Task<void> parentOfSleeper(int* destroyed, bool* resumed) {
    Tracker tracker(destroyed);
    co_await sleepWithTracker(destroyed, resumed);
    *resumed = true;
}

// Both frames are suspended inside a 5 ms sleep when the scope dies at the inner brace.
TEST(TaskScopeTest, DestroyingTheScopeDestroysSuspendedFramesWithTheirChildren) {
    int destroyed = 0;
    bool resumed = false;
    {
        TaskScope scope;
        scope.launch(parentOfSleeper(&destroyed, &resumed));
        EXPECT_EQ(scope.activeCount(), 1u);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2); // parent and child frames
    // The timer died with the child's awaiter: nothing resumes later.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(resumed);
}

TEST(TaskScopeTest, FinishedRootsAreReleasedAndCancelAllKeepsTheScopeUsable) {
    TaskScope scope;
    int destroyed = 0;
    bool resumed = false;
    bool started = false;
    // The body never suspends, so the root finishes and is released before launch returns.
    scope.launch(markStarted(&started)); // finishes inside launch
    EXPECT_TRUE(started);
    EXPECT_EQ(scope.activeCount(), 0u);

    scope.launch(sleepWithTracker(&destroyed, &resumed));
    // Destroys the suspended frame at once (destroyed 1) while the scope itself stays usable for
    // the next launch.
    scope.cancelAll();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(scope.activeCount(), 0u);

    scope.launch(sleepWithTracker(&destroyed, &resumed));
    while (scope.activeCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(resumed);
    // Two: the cancelled frame and this one, which finished normally after setting `resumed`.
    EXPECT_EQ(destroyed, 2);
}

TEST(TaskScopeTest, AnExceptionEscapingARootGoesToTheHandler) {
    QString seen;
    // The previous handler is kept and restored below, so the run-wide failing handler is back for
    // later tests.
    auto previous = TaskScope::setUnhandledExceptionHandler(
        [&seen](std::exception_ptr error) { seen = errorText(error); });
    {
        TaskScope scope;
        scope.launch(failLater("nobody awaits this"));
        // Its int result is dropped without any handler call, so `seen` holds only the failure's
        // text.
        scope.launch(answerLater(3)); // results of other kinds are discarded
        while (scope.activeCount() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }
    TaskScope::setUnhandledExceptionHandler(previous);
    EXPECT_EQ(seen, QStringLiteral("Exception: nobody awaits this"));
}

Task<void> sleepForever(int* destroyed) {
    Tracker tracker(destroyed);
    co_await sleepFor(1h);
}

TEST(TaskScopeTest, LaunchInAContextObjectIsCancelledWithIt) {
    int destroyed = 0;
    auto* context = new QObject;
    // Launching into a QObject creates one hidden child of it that holds the tasks; the second
    // launch reuses that child.
    launchIn(context, sleepForever(&destroyed));
    launchIn(context, sleepForever(&destroyed)); // reuses the same hidden scope
    EXPECT_EQ(context->children().size(), 1);
    EXPECT_EQ(destroyed, 0);
    delete context;
    // Deleting the context destroyed both suspended frames synchronously.
    EXPECT_EQ(destroyed, 2);

    TaskScope scope;
    // The same call on a TaskScope adds a root to that scope; the frame ends when the scope does.
    launchIn(scope, sleepForever(&destroyed));
    EXPECT_EQ(scope.activeCount(), 1u);
}

TEST(WaitForTest, TimesOutAndCancelsTheTask) {
    int destroyed = 0;
    // The 20 ms bound expires first; waitFor throws StateError and has destroyed the task's frame
    // by the time it returns.
    EXPECT_THROW(waitFor(sleepForever(&destroyed), 20ms), StateError);
    EXPECT_EQ(destroyed, 1);
}

Task<void> yieldTwice(int* turns) {
    // A zero delay still suspends, so each increment needs its own event-loop turn.
    co_await sleepFor(0ms);
    ++*turns;
    co_await sleepFor(0ms);
    ++*turns;
}

TEST(SleepTest, ZeroDelayYieldsToTheEventLoop) {
    int turns = 0;
    TaskScope scope;
    scope.launch(yieldTwice(&turns));
    // Still zero: launch did not resume the task synchronously.
    EXPECT_EQ(turns, 0);
    QCoreApplication::processEvents();
    // At least one, since a single processEvents call may deliver both resumes.
    EXPECT_GE(turns, 1);
    while (scope.activeCount() > 0) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(turns, 2);
}

Task<int> afterDelay(int value, int delayMs) {
    co_await sleepFor(std::chrono::milliseconds(delayMs));
    co_return value;
}

Task<int> failAfter(int delayMs) {
    co_await sleepFor(std::chrono::milliseconds(delayMs));
    throw StateError(QStringLiteral("one failed"));
}

Task<int> trackedForever(int* destroyed) {
    Tracker tracker(destroyed);
    co_await sleepFor(1h);
    co_return 0;
}

// Wraps whenAll in a task so waitFor can drive it.
Task<std::vector<int>> allOf(std::vector<Task<int>> tasks) {
    co_return co_await whenAll(std::move(tasks));
}

TEST(WhenAllTest, ResultsInOrderAndTheFirstFailureCancelsTheRest) {
    std::vector<Task<int>> tasks;
    // The first task finishes last (20 ms against 1 ms), yet its result still comes first.
    tasks.push_back(afterDelay(1, 20));
    tasks.push_back(afterDelay(2, 1));
    tasks.push_back(answer(3));
    EXPECT_EQ(waitFor(allOf(std::move(tasks))), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(waitFor(allOf({})).empty());

    int destroyed = 0;
    std::vector<Task<int>> failing;
    failing.push_back(trackedForever(&destroyed));
    failing.push_back(failAfter(1));
    // The failure after 1 ms ends the wait long before the 5 s bound, and the still sleeping
    // sibling is destroyed with it.
    EXPECT_THROW(waitFor(allOf(std::move(failing)), 5s), StateError);
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace korvanta::platform::async
