// The container with synchronous providers: rebuilds on demand (a diamond once, unchanged
// values stop the wave), listen semantics, families, overrides, auto-dispose with a re-watch
// before the next turn, notifiers, cycles, failed builds and conditional dependencies.
#include "platform/state/state.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta::platform::state {
namespace {

// Running the pending events ends a turn: listeners hear settled changes and unwatched
// auto-dispose providers go only then, so each test calls this where it wants those to have
// happened.
void nextTurn() {
    QCoreApplication::processEvents();
}

// ---- a diamond: source -> left, right -> bottom -------------------------------------------

int leftBuilds = 0;
int rightBuilds = 0;
int bottomBuilds = 0;
int parityBuilds = 0;
int afterParityBuilds = 0;

// Starts at 1, which gives left 2, right 10, bottom "2/10", parity false and afterParity "odd".
const StateProvider<int> sourceProvider(1);
// One side of the diamond; with source 3 it gives 3 + 1 = 4.
const Provider<int> leftProvider([](Ref& ref) {
    ++leftBuilds;
    return ref.watch(sourceProvider) + 1;
});
const Provider<int> rightProvider([](Ref& ref) {
    ++rightBuilds;
    return ref.watch(sourceProvider) * 10;
});
// Reaches the source by two paths but must still be built once per settle; with source 3 it joins
// left 4 and right 30 into "4/30".
const Provider<QString> bottomProvider([](Ref& ref) {
    ++bottomBuilds;
    return QStringLiteral("%1/%2").arg(ref.watch(leftProvider)).arg(ref.watch(rightProvider));
});
// Folds the source to a bool, so a move between two odd values yields an equal result and the wave
// stops here.
const Provider<bool> parityProvider([](Ref& ref) {
    ++parityBuilds;
    return ref.watch(sourceProvider) % 2 == 0;
});
const Provider<QString> afterParityProvider([](Ref& ref) {
    ++afterParityBuilds;
    return ref.watch(parityProvider) ? QStringLiteral("even") : QStringLiteral("odd");
});

// The providers and their build counters are globals shared by every test, so the counters go back
// to zero before each test, while each test makes its own container.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override { leftBuilds = rightBuilds = bottomBuilds = parityBuilds = afterParityBuilds = 0; }
};

TEST_F(ContainerTest, ADiamondRebuildsOnceAndListenersSeeSettledValues) {
    ProviderContainer container;
    QStringList seen;
    // The listener recomputes the expected text from the source it reads at that moment, so
    // hearing a bottom built from a stale left or right fails the test.
    auto subscription = container.listen(bottomProvider, [&](const QString& v) {
        // Consistent with its sources at the moment it is heard.
        EXPECT_EQ(v, QStringLiteral("%1/%2").arg(container.read(sourceProvider) + 1).arg(container.read(sourceProvider) * 10));
        seen << v;
    });
    EXPECT_EQ(container.read(bottomProvider), QStringLiteral("2/10"));
    EXPECT_EQ(bottomBuilds, 1);

    container.set(sourceProvider, 2);
    container.set(sourceProvider, 3); // two sets in one turn: one settle
    // A read pulls the new value at once; listeners wait for the next turn.
    EXPECT_EQ(container.read(bottomProvider), QStringLiteral("4/30"));
    EXPECT_TRUE(seen.isEmpty());
    nextTurn();
    EXPECT_EQ(seen, QStringList{QStringLiteral("4/30")});
    // One initial build plus one for both sets; the read pulled the new value, and the settle in
    // the next turn did not build it again.
    EXPECT_EQ(leftBuilds, 2);
    EXPECT_EQ(rightBuilds, 2);
    EXPECT_EQ(bottomBuilds, 2);

    // A further change is one more settle: one more value heard and one more build of bottom.
    container.set(sourceProvider, 4);
    nextTurn();
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(bottomBuilds, 3);
}

TEST_F(ContainerTest, AnUnchangedValueStopsTheWave) {
    ProviderContainer container;
    int heard = 0;
    auto subscription = container.listen(afterParityProvider, [&](const QString&) { ++heard; });
    EXPECT_EQ(container.read(afterParityProvider), QStringLiteral("odd"));
    container.set(sourceProvider, 3); // still odd
    nextTurn();
    // The source changed from 1 to 3, so parity was rebuilt, but it still yields false.
    EXPECT_EQ(parityBuilds, 2);
    EXPECT_EQ(afterParityBuilds, 1); // its input did not change: not rebuilt
    EXPECT_EQ(heard, 0);

    container.set(sourceProvider, 3); // the same value: nothing at all
    nextTurn();
    EXPECT_EQ(parityBuilds, 2);

    // 8 is even: parity flips to true, afterParity rebuilds to "even" and the listener hears it
    // once.
    container.set(sourceProvider, 8);
    nextTurn();
    EXPECT_EQ(afterParityBuilds, 2);
    EXPECT_EQ(heard, 1);
}

TEST_F(ContainerTest, ListenIsNotCalledForTheCurrentValueUnlessAsked) {
    ProviderContainer container;
    QList<int> later;
    QList<int> immediate;
    auto a = container.listen(sourceProvider, [&](const int& v) { later << v; });
    // The third argument asks for the current value at once, so this listener hears 1 before any
    // change.
    auto b = container.listen(sourceProvider, [&](const int& v) { immediate << v; }, true);
    EXPECT_TRUE(later.isEmpty());
    EXPECT_EQ(immediate, QList<int>{1});

    // The function gets the current value: 1 + 41 = 42, delivered to both listeners in the next
    // turn.
    container.update(sourceProvider, [](int v) { return v + 41; });
    nextTurn();
    EXPECT_EQ(later, QList<int>{42});
    EXPECT_EQ(immediate, (QList<int>{1, 42}));

    // After close only the second listener still hears the change to 7.
    a.close();
    container.set(sourceProvider, 7);
    nextTurn();
    EXPECT_EQ(later, QList<int>{42});
    EXPECT_EQ(immediate, (QList<int>{1, 42, 7}));
}

// ---- families -------------------------------------------------------------------------------

int greetingBuilds = 0;
// Each distinct argument is its own member with its own build; a second read of the same argument
// reuses it.
const ProviderFamily<QString, QString> greetingProvider([](Ref&, const QString& name) {
    ++greetingBuilds;
    return QStringLiteral("Hello, ") + name;
});
// A pair works as a key too; ("ab", 1) gives length 2 + 1 = 3.
const ProviderFamily<int, std::pair<QString, int>> pairProvider([](Ref&, const std::pair<QString, int>& key) {
    return int(key.first.size()) + key.second;
});

TEST_F(ContainerTest, FamilyMembersAreKeyedByTheirArgument) {
    greetingBuilds = 0;
    ProviderContainer container;
    EXPECT_EQ(container.read(greetingProvider(QStringLiteral("Anna"))), QStringLiteral("Hello, Anna"));
    EXPECT_EQ(container.read(greetingProvider(QStringLiteral("Anna"))), QStringLiteral("Hello, Anna"));
    EXPECT_EQ(greetingBuilds, 1);
    EXPECT_EQ(container.read(greetingProvider(QStringLiteral("Boris"))), QStringLiteral("Hello, Boris"));
    EXPECT_EQ(greetingBuilds, 2);
    EXPECT_TRUE(container.exists(greetingProvider(QStringLiteral("Anna"))));
    // Keys compare exactly, so a key differing only in case is another member, never built here.
    EXPECT_FALSE(container.exists(greetingProvider(QStringLiteral("anna"))));

    EXPECT_EQ(container.read(pairProvider({QStringLiteral("ab"), 1})), 3);
    EXPECT_EQ(container.read(pairProvider({QStringLiteral("ab"), 2})), 4);
    EXPECT_TRUE(container.exists(pairProvider({QStringLiteral("ab"), 1})));
    EXPECT_FALSE(container.exists(pairProvider({QStringLiteral("ab"), 3})));
}

// ---- overrides -------------------------------------------------------------------------------

class Repository {
public:
    virtual ~Repository() = default;
    virtual QString name() const { return QStringLiteral("real"); }
};
class FakeRepository : public Repository {
public:
    QString name() const override { return QStringLiteral("fake"); }
};

// Everything that watches this provider gets the repository it yields, so overriding it changes
// repositoryNameProvider without touching that provider.
const Provider<std::shared_ptr<Repository>> repositoryProvider([](Ref&) { return std::make_shared<Repository>(); });
const Provider<QString> repositoryNameProvider([](Ref& ref) { return ref.watch(repositoryProvider)->name(); });

TEST_F(ContainerTest, OverridesSwapProvidersFamiliesAndMembers) {
    ProviderContainer real;
    EXPECT_EQ(real.read(repositoryNameProvider), QStringLiteral("real"));

    // A value may replace a provider, a builder may replace a whole family, and a single member
    // may be given its own value; the member override wins over the family one, so "Zoe" reads
    // "special" while "Ann" goes through the new builder.
    ProviderContainer faked({
        repositoryProvider.overrideWithValue(std::make_shared<FakeRepository>()),
        greetingProvider.overrideWith([](Ref&, const QString& name) { return QStringLiteral("Hi ") + name; }),
        greetingProvider(QStringLiteral("Zoe")).overrideWithValue(QStringLiteral("special")),
        sourceProvider.overrideWithValue(100),
    });
    EXPECT_EQ(faked.read(repositoryNameProvider), QStringLiteral("fake"));
    EXPECT_EQ(faked.read(greetingProvider(QStringLiteral("Ann"))), QStringLiteral("Hi Ann"));
    EXPECT_EQ(faked.read(greetingProvider(QStringLiteral("Zoe"))), QStringLiteral("special"));
    // The overridden source 100 flows into left: 100 + 1.
    EXPECT_EQ(faked.read(leftProvider), 101);
    // The set replaces the overridden value, so left becomes 5 + 1 = 6.
    faked.set(sourceProvider, 5); // an overridden state provider stays settable
    EXPECT_EQ(faked.read(leftProvider), 6);
    // Containers are independent.
    EXPECT_EQ(real.read(sourceProvider), 1);
}

// ---- auto-dispose --------------------------------------------------------------------------

int disposableBuilds = 0;
int disposableDisposals = 0;
// Registers a dispose callback on each build, so disposableDisposals counts each time the provider
// goes.
const Provider<int> disposableProvider(
    [](Ref& ref) {
        ++disposableBuilds;
        ref.onDispose([] { ++disposableDisposals; });
        return 7;
    },
    Lifetime::AutoDispose);
// Watching keeps disposableProvider in use as long as this dependent exists.
const Provider<int> usesDisposableProvider(
    [](Ref& ref) { return ref.watch(disposableProvider) * 2; }, Lifetime::AutoDispose);

TEST_F(ContainerTest, AutoDisposeWaitsForTheNextTurnAndARewatchKeepsIt) {
    disposableBuilds = disposableDisposals = 0;
    ProviderContainer container;
    // Listening builds the provider at once; the unique_ptr lets the subscription be ended
    // mid-test by reset.
    auto first = std::make_unique<ProviderSubscription>(container.listen(disposableProvider, [](const int&) {}));
    EXPECT_EQ(disposableBuilds, 1);
    first.reset(); // nothing listens now...
    auto second = container.listen(disposableProvider, [](const int&) {}); // ...until this, same turn
    nextTurn();
    EXPECT_TRUE(container.exists(disposableProvider));
    EXPECT_EQ(disposableDisposals, 0);
    // The value built for the first listener was kept, not rebuilt.
    EXPECT_EQ(disposableBuilds, 1);

    second.close();
    EXPECT_TRUE(container.exists(disposableProvider)); // not at once
    nextTurn();
    EXPECT_FALSE(container.exists(disposableProvider));
    EXPECT_EQ(disposableDisposals, 1);

    // A plain read keeps it only until the next turn; a dependent keeps its dependency.
    EXPECT_EQ(container.read(disposableProvider), 7);
    nextTurn();
    EXPECT_FALSE(container.exists(disposableProvider));
    auto dependent = container.listen(usesDisposableProvider, [](const int&) {});
    nextTurn();
    EXPECT_TRUE(container.exists(disposableProvider));
    dependent.close();
    nextTurn(); // the dependent goes...
    nextTurn(); // ...then what it depended on
    EXPECT_FALSE(container.exists(usesDisposableProvider));
    EXPECT_FALSE(container.exists(disposableProvider));
    // One disposal after the closed listener, one after the plain read and one after the dependent
    // went.
    EXPECT_EQ(disposableDisposals, 3);

    // Kept-alive providers stay.
    container.read(sourceProvider);
    nextTurn();
    EXPECT_TRUE(container.exists(sourceProvider));
}

// ---- notifiers -----------------------------------------------------------------------------

const StateProvider<int> stepProvider(1);

// Starts at 0 and adds the current step on each increment; instances counts live notifiers so the
// test can see when the container destroys them.
class CounterNotifier : public StateNotifier<int> {
public:
    explicit CounterNotifier(Ref ref) : StateNotifier<int>(0), ref_(ref) { ++instances; }
    ~CounterNotifier() override { --instances; }
    // Reads stepProvider rather than watching it, and the test checks the same notifier remains
    // after the step changes.
    void increment() { setState(state() + ref_.read(stepProvider)); }
    void reset() { setState(0); }
    static inline int instances = 0;

private:
    Ref ref_;
};

// The factory hands the container a unique_ptr, so the container owns the notifier and destroys it
// on invalidation or with itself.
const StateNotifierProvider<CounterNotifier> counterProvider([](Ref& ref) {
    return std::make_unique<CounterNotifier>(ref);
});
// Watching the notifier provider yields its state, an int, not the notifier.
const Provider<QString> counterTextProvider([](Ref& ref) { return QString::number(ref.watch(counterProvider)); });

TEST_F(ContainerTest, NotifierStateChangesReachWatchersAndListeners) {
    {
        ProviderContainer container;
        QList<int> heard;
        auto subscription = container.listen(counterProvider, [&](const int& v) { heard << v; });
        // notifier() reads the notifier object itself, whose methods change the state.
        CounterNotifier& counter = container.read(counterProvider.notifier());
        // With step 1 this makes 1; after the step becomes 5 the next increment makes 1 + 5 = 6,
        // and the listener hears only the settled 6.
        counter.increment();
        container.set(stepProvider, 5);
        counter.increment();
        EXPECT_EQ(container.read(counterProvider), 6);
        EXPECT_EQ(container.read(counterTextProvider), QStringLiteral("6"));
        nextTurn();
        EXPECT_EQ(heard, QList<int>{6});
        EXPECT_EQ(&container.read(counterProvider.notifier()), &counter); // one notifier

        counter.reset();
        counter.reset(); // equal state: heard once
        nextTurn();
        EXPECT_EQ(heard, (QList<int>{6, 0}));

        // Invalidation makes a new notifier with the initial state.
        container.invalidate(counterProvider);
        // The old notifier is destroyed at once; the new one is built only by the next read.
        EXPECT_EQ(CounterNotifier::instances, 0);
        EXPECT_EQ(container.read(counterProvider), 0);
        EXPECT_EQ(CounterNotifier::instances, 1);
    }
    // The container's end destroyed the notifier it owned.
    EXPECT_EQ(CounterNotifier::instances, 0);
}

TEST_F(ContainerTest, ARefOutlivingItsBuildFailsCleanly) {
    ProviderContainer container;
    std::optional<Ref> kept;
    // A local provider whose builder copies its Ref out, past the end of the build.
    const Provider<int> keeper([&](Ref& ref) {
        kept = ref;
        return 1;
    });
    container.read(keeper);
    ASSERT_TRUE(kept->mounted());
    container.invalidate(keeper);
    // Invalidation unmounts the Ref from the old build, and using it after that throws StateError.
    EXPECT_FALSE(kept->mounted());
    EXPECT_THROW(kept->read(sourceProvider), StateError);
}

// ---- failures and cycles --------------------------------------------------------------------

extern const Provider<int> cycleB;
// cycleA and cycleB watch each other; cycleB is declared ahead so cycleA's builder can name it.
const Provider<int> cycleA([](Ref& ref) { return ref.watch(cycleB) + 1; });
const Provider<int> cycleB([](Ref& ref) { return ref.watch(cycleA) + 1; });

const StateProvider<bool> failProvider(true);
const Provider<int> fragileProvider([](Ref& ref) {
    if (ref.watch(failProvider)) {
        throw korvanta::Exception(QStringLiteral("broken"));
    }
    return 5;
});
const Provider<int> aboveFragileProvider([](Ref& ref) { return ref.watch(fragileProvider) + 1; });

TEST_F(ContainerTest, CyclesAndFailedBuildsAreErrors) {
    ProviderContainer container;
    EXPECT_THROW(container.read(cycleA), StateError);
    try {
        container.read(cycleA);
    } catch (const StateError& e) {
        // A StateError's text starts with "Bad state: ".
        EXPECT_TRUE(e.toString().startsWith(QStringLiteral("Bad state: ")));
    }

    // The builder's own exception type reaches the reader through the provider that watches it.
    EXPECT_THROW(container.read(aboveFragileProvider), korvanta::Exception);
    container.set(failProvider, false);
    // fragile now yields 5, so the provider above it gives 5 + 1 = 6.
    EXPECT_EQ(container.read(aboveFragileProvider), 6); // recovers once its input changes
}

// ---- edges are recorded afresh on every build ---------------------------------------------

const StateProvider<bool> useLeftProvider(true);
const StateProvider<int> leftInputProvider(1);
const StateProvider<int> rightInputProvider(100);
int switchBuilds = 0;
// Only the branch taken is watched, so its dependencies are the inputs read in its latest build.
const Provider<int> switchProvider([](Ref& ref) {
    ++switchBuilds;
    return ref.watch(useLeftProvider) ? ref.watch(leftInputProvider) : ref.watch(rightInputProvider);
});

TEST_F(ContainerTest, DependenciesAreRecordedAfreshOnEveryBuild) {
    switchBuilds = 0;
    ProviderContainer container;
    auto subscription = container.listen(switchProvider, [](const int&) {});
    // The first build took the left branch, so a change here rebuilds nothing.
    container.set(rightInputProvider, 200); // not a dependency yet
    nextTurn();
    EXPECT_EQ(switchBuilds, 1);
    // Flipping the switch rebuilds it on the right branch, now reading the 200 set earlier.
    container.set(useLeftProvider, false);
    nextTurn();
    EXPECT_EQ(container.read(switchProvider), 200);
    EXPECT_EQ(switchBuilds, 2);
    container.set(leftInputProvider, 2); // no longer a dependency
    nextTurn();
    EXPECT_EQ(switchBuilds, 2);
}

} // namespace
} // namespace korvanta::platform::state
