// Future and stream providers: loading then data, invalidation while loading cancels the old
// task and never publishes its answer, previous data or error kept while reloading, error then
// retry, overrides, readFuture, and stream events.
#include "platform/async/sleep.h"
#include "platform/async/wait_for.h"
#include "platform/state/state.h"
#include "tests/support/task_gate.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace korvanta::platform::state {
namespace {

// Each fetch answers its own number after a delay; the first fetch is the slowest.
struct FetchLog {
    // Each fetch takes the next number from this counter and answers that number times ten.
    int started = 0;
    int finished = 0;
    // Counts coroutine frames destroyed, through FrameGuard's destructor, including a fetch
    // cancelled while suspended.
    int destroyed = 0;
    bool failFirst = false;
    // When set, fetch n waits at gates[n - 1] instead of sleeping.
    QList<test::TaskGate*> gates;
};
// Shared by fetchNumber and the tests; SetUp resets it before each future provider test.
FetchLog fetchLog;

// Lives in the coroutine frame, so its destructor runs however the frame ends: finished, thrown,
// or destroyed at a suspension point.
struct FrameGuard {
    ~FrameGuard() { ++fetchLog.destroyed; }
};

async::Task<int> fetchNumber(Ref ref) {
    // Numbers start at 1 in each test because SetUp resets the log.
    const int number = ++fetchLog.started;
    (void)ref;
    FrameGuard guard;
    // Fetch n waits at gates[n - 1] when such a gate is given. Otherwise it sleeps, 80ms for the
    // first fetch and 10ms after, so a reload finishes before the first fetch would.
    if (number <= fetchLog.gates.size()) {
        co_await fetchLog.gates[number - 1]->wait();
    } else {
        co_await async::sleepFor(number == 1 ? 80ms : 10ms);
    }
    // Reached only when the fetch resumes after its wait, so a cancelled fetch is never counted as
    // finished.
    ++fetchLog.finished;
    if (fetchLog.failFirst && number == 1) {
        // With failFirst, fetch 1 fails after its delay and later fetches succeed.
        throw korvanta::Exception(QStringLiteral("offline"));
    }
    // Fetch 1 answers 10 and fetch 2 answers 20.
    co_return number * 10;
}

// Each ProviderContainer keeps its own state for this shared provider.
const FutureProvider<int> numberProvider(&fetchNumber);

class FutureProviderTest : public ::testing::Test {
protected:
    void SetUp() override { fetchLog = {}; }

    static void waitUntil(const std::function<bool()>& condition) {
        // Runs the event loop for up to ten seconds until the condition holds.
        ASSERT_TRUE(QTest::qWaitFor(condition, 10000));
    }
};

TEST_F(FutureProviderTest, InvalidatingWhileLoadingCancelsTheOldTaskAndNeverPublishesIt) {
    test::TaskGate firstFetch;
    test::TaskGate secondFetch;
    fetchLog.gates = {&firstFetch, &secondFetch};
    ProviderContainer container;
    QList<AsyncValue<int>> heard;
    // Listening starts the first fetch at once, and it stops at its gate.
    auto subscription = container.listen(numberProvider, [&](const AsyncValue<int>& v) { heard << v; });
    EXPECT_TRUE(container.read(numberProvider).isLoading());
    EXPECT_FALSE(container.read(numberProvider).hasValue());
    ASSERT_EQ(fetchLog.started, 1);
    ASSERT_EQ(firstFetch.waiting(), 1) << "the first fetch is held mid-way";

    // Invalidating while loading destroys the first fetch's frame before the call returns:
    // destroyed becomes 1 and its gate loses its waiter. A second fetch then starts, and the test
    // waits for it to reach its gate.
    container.invalidate(numberProvider);
    EXPECT_EQ(fetchLog.destroyed, 1) << "the first fetch was not destroyed at once";
    EXPECT_EQ(firstFetch.waiting(), 0);
    waitUntil([&] { return secondFetch.waiting() == 1; });
    EXPECT_EQ(fetchLog.started, 2);
    // No earlier data exists, so the reloading state has no value to show.
    EXPECT_TRUE(container.read(numberProvider).isLoading());
    EXPECT_FALSE(container.read(numberProvider).hasValue());

    secondFetch.open();
    waitUntil([&] { return container.read(numberProvider).hasValue(); });
    EXPECT_EQ(container.read(numberProvider).value(), 20);

    // Letting the first fetch go now reaches nothing: it is gone.
    firstFetch.open();
    // Opening the first gate after its frame is gone resumes nothing. finished stays at 1,
    // counting only the second fetch, and the value stays 20.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(fetchLog.finished, 1);
    EXPECT_EQ(fetchLog.started, 2);
    EXPECT_EQ(container.read(numberProvider).value(), 20);
    for (const auto& v : heard) {
        // No listener call ever carried 10, the first fetch's answer.
        EXPECT_NE(v.valueOrNull() ? *v.valueOrNull() : 0, 10);
    }
}

TEST_F(FutureProviderTest, PreviousDataIsKeptWhileReloading) {
    ProviderContainer container;
    auto subscription = container.listen(numberProvider, [](const AsyncValue<int>&) {});
    waitUntil([&] { return container.read(numberProvider).hasValue(); });
    EXPECT_EQ(container.read(numberProvider).value(), 10);

    // Invalidating after data loads again while keeping 10 as the value, so isLoading and
    // isRefreshing are both true.
    container.invalidate(numberProvider);
    const AsyncValue<int> reloading = container.read(numberProvider);
    EXPECT_TRUE(reloading.isLoading());
    EXPECT_TRUE(reloading.isRefreshing());
    ASSERT_TRUE(reloading.hasValue());
    EXPECT_EQ(reloading.value(), 10);
    // Screens keep showing the data.
    EXPECT_EQ(reloading.when([](const int& v) { return v; }, [](std::exception_ptr) { return -1; },
                             [] { return 0; }),
              10);
    waitUntil([&] { return !container.read(numberProvider).isLoading(); });
    EXPECT_EQ(container.read(numberProvider).value(), 20);
}

TEST_F(FutureProviderTest, ErrorThenRetry) {
    fetchLog.failFirst = true;
    ProviderContainer container;
    auto subscription = container.listen(numberProvider, [](const AsyncValue<int>&) {});
    waitUntil([&] { return !container.read(numberProvider).isLoading(); });
    const AsyncValue<int> failed = container.read(numberProvider);
    EXPECT_TRUE(failed.hasError());
    // errorText puts "Exception: " before the exception's message.
    EXPECT_EQ(failed.errorText(), QStringLiteral("Exception: offline"));
    // value() rethrows the stored error instead of returning.
    EXPECT_THROW(failed.value(), korvanta::Exception);

    container.invalidate(numberProvider);
    const AsyncValue<int> retrying = container.read(numberProvider);
    EXPECT_TRUE(retrying.isLoading());
    // While retrying, the old error stays, and when() picks the error branch over the loading one.
    // A screen therefore keeps showing the failure until new data arrives.
    EXPECT_TRUE(retrying.hasError()); // the previous error stays visible
    EXPECT_EQ(retrying.when([](const int&) { return QString(); },
                            [](std::exception_ptr e) { return korvanta::errorText(e); },
                            [] { return QStringLiteral("loading"); }),
              QStringLiteral("Exception: offline"));
    waitUntil([&] { return !container.read(numberProvider).isLoading(); });
    EXPECT_FALSE(container.read(numberProvider).hasError());
    EXPECT_EQ(container.read(numberProvider).value(), 20);
}

const StateProvider<int> factorProvider(2);
async::Task<int> scaled(Ref ref) {
    // Watching ties this fetch to factorProvider, so setting the factor restarts the fetch.
    const int factor = ref.watch(factorProvider); // watched before the first suspension
    co_await async::sleepFor(5ms);
    co_return factor * 21;
}
const FutureProvider<int> scaledProvider(&scaled);

TEST_F(FutureProviderTest, AWatchedChangeRestartsTheFetchAndReadFutureWaits) {
    ProviderContainer container;
    // readFuture gives a task for the provider's data, and waitFor waits on it: 2 * 21 = 42.
    EXPECT_EQ(async::waitFor(readFuture(&container, scaledProvider)), 42);
    // Setting the factor to 3 puts the scaled provider back into loading at once. The next
    // readFuture yields 3 * 21 = 63.
    container.set(factorProvider, 3);
    EXPECT_TRUE(container.read(scaledProvider).isLoading());
    EXPECT_EQ(async::waitFor(readFuture(&container, scaledProvider)), 63);

    // readFuture rethrows a failure.
    fetchLog.failFirst = true;
    // With failFirst, the first numberProvider fetch in this container fails, and waitFor rethrows
    // that failure from readFuture.
    EXPECT_THROW(async::waitFor(readFuture(&container, numberProvider)), korvanta::Exception);
}

TEST_F(FutureProviderTest, OverrideWithValueIsDataAtOnce) {
    // An override with a value is data at once: no loading state, and the fetch never runs.
    ProviderContainer container({numberProvider.overrideWithValue(5)});
    const AsyncValue<int> value = container.read(numberProvider);
    EXPECT_FALSE(value.isLoading());
    EXPECT_EQ(value.value(), 5);
    EXPECT_EQ(fetchLog.started, 0);
}

// ---- families of futures ---------------------------------------------------------------------

async::Task<QString> loadName(Ref ref, QString id) {
    (void)ref;
    co_await async::sleepFor(1ms);
    co_return QStringLiteral("user ") + id;
}
// The family makes one provider per id; AutoDispose removes a member once nothing uses it.
const FutureProviderFamily<QString, QString> nameByIdProvider(&loadName, Lifetime::AutoDispose);

TEST_F(FutureProviderTest, FutureFamilyMembersLoadTheirOwnArgument) {
    ProviderContainer container;
    EXPECT_EQ(async::waitFor(readFuture(&container, nameByIdProvider(QStringLiteral("7")))), QStringLiteral("user 7"));
    EXPECT_EQ(async::waitFor(readFuture(&container, nameByIdProvider(QStringLiteral("8")))), QStringLiteral("user 8"));
    // Two event-loop turns let the unused member be disposed before exists is checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(container.exists(nameByIdProvider(QStringLiteral("7")))); // auto-disposed
}

// ---- stream providers ---------------------------------------------------------------------------

struct AuthEvent {
    QString kind;
    bool signedIn = false;
    bool operator==(const AuthEvent&) const = default;
};

// Read each time the stream provider builds; while it is null, the provider gets an empty stream.
StreamController<AuthEvent>* authEvents = nullptr;
const StreamProvider<AuthEvent> authStateProvider([](Ref&) {
    return authEvents ? authEvents->stream() : Stream<AuthEvent>::empty();
});

TEST(StreamProviderTest, EventsBecomeDataAndErrorsAndRebuildCancels) {
    // An event added before any listener still reaches the first subscriber, replayed on a later
    // turn, as the next checks show.
    StreamController<AuthEvent> controller(true);
    authEvents = &controller;
    controller.add({QStringLiteral("initialSession"), true});
    {
        ProviderContainer container;
        QStringList heard;
        auto subscription = container.listen(authStateProvider, [&](const AsyncValue<AuthEvent>& v) {
            heard << (v.hasError() ? QStringLiteral("error") : v.valueOrNull() ? v.valueOrNull()->kind : QStringLiteral("loading"));
        });
        EXPECT_TRUE(container.read(authStateProvider).isLoading()); // the replay comes on the next turn
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 1; }, 10000));
        EXPECT_EQ(heard, QStringList{QStringLiteral("initialSession")});

        // An event and then an error arrive in the same turn. Listeners are called once, with the
        // settled value, which has the error and still carries "signedOut" as earlier data.
        controller.add({QStringLiteral("signedOut"), false});
        controller.addError(std::make_exception_ptr(korvanta::Exception(QStringLiteral("socket"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }, 10000));
        // Both events arrived in one turn: listeners hear the settled (latest) value.
        QCoreApplication::processEvents();
        const AsyncValue<AuthEvent> last = container.read(authStateProvider);
        EXPECT_TRUE(last.hasError());
        ASSERT_NE(last.valueOrNull(), nullptr); // the previous event is still there
        EXPECT_EQ(last.valueOrNull()->kind, QStringLiteral("signedOut"));

        EXPECT_TRUE(controller.hasListener());
        // Invalidating rebuilds the stream provider and cancels the old subscription first. After
        // the rebuild the value settles on "signedOut" again without a new add.
        container.invalidate(authStateProvider);
        EXPECT_FALSE(controller.hasListener()); // the old subscription is gone
        ASSERT_TRUE(QTest::qWaitFor([&] { return !container.read(authStateProvider).isLoading(); }, 10000));
        EXPECT_EQ(container.read(authStateProvider).valueOrNull()->kind, QStringLiteral("signedOut"));
    }
    // Destroying the container also ends its subscription to the stream.
    EXPECT_FALSE(controller.hasListener());
    // Cleared so no later build reads a controller that no longer exists.
    authEvents = nullptr;
}

} // namespace
} // namespace korvanta::platform::state
