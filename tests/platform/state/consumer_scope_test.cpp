// ConsumerScope: a widget's render slot is called once per settled change, never after the
// widget is destroyed (also when it dies while changes are being delivered), and watches end
// with the scope so auto-dispose providers go.
#include "platform/state/state.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace korvanta::platform::state {
namespace {

const StateProvider<QString> titleProvider(QStringLiteral("Map"));
const StateProvider<int> badgeProvider(0);
const Provider<QString> headerProvider([](Ref& ref) { return ref.watch(titleProvider).toUpper(); },
                                       Lifetime::AutoDispose);

class HeaderView : public QLabel {
public:
    HeaderView(ProviderContainer& container, int* renders) : renders_(renders), consumer_(container, this, &HeaderView::render) {
        render();
    }
    void render() {
        ++*renders_;
        setText(consumer_.watch(headerProvider) + u' ' + QString::number(consumer_.watch(badgeProvider)));
    }

private:
    int* renders_;
    ConsumerScope consumer_; // last: unsubscribes before the rest goes
};

TEST(ConsumerScopeTest, RendersOncePerSettledChange) {
    ProviderContainer container;
    int renders = 0;
    HeaderView view(container, &renders);
    EXPECT_EQ(view.text(), QStringLiteral("MAP 0"));
    EXPECT_EQ(renders, 1);

    container.set(titleProvider, QStringLiteral("Feed"));
    container.set(badgeProvider, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(renders, 2); // two watched providers changed: one render
    EXPECT_EQ(view.text(), QStringLiteral("FEED 3"));

    container.set(badgeProvider, 3); // no change, no render
    QCoreApplication::processEvents();
    EXPECT_EQ(renders, 2);
}

TEST(ConsumerScopeTest, NoCallbackReachesADestroyedWidget) {
    ProviderContainer container;
    int renders = 0;
    auto* view = new HeaderView(container, &renders);
    container.set(badgeProvider, 1);
    delete view; // a change is pending for it
    QCoreApplication::processEvents();
    EXPECT_EQ(renders, 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(container.exists(headerProvider)); // its watch ended with it

    // A widget destroyed by another listener while the same change is being delivered.
    int otherRenders = 0;
    QPointer<HeaderView> victim = new HeaderView(container, &otherRenders);
    auto killer = container.listen(badgeProvider, [&](const int&) { delete victim.data(); });
    container.set(badgeProvider, 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(victim.isNull());
    EXPECT_EQ(otherRenders, 1);
}

TEST(ConsumerScopeTest, UnwatchStopsRendersForThatProvider) {
    ProviderContainer container;
    int renders = 0;
    ConsumerScope scope(container, [&] { ++renders; });
    EXPECT_EQ(scope.watch(badgeProvider), 0);
    EXPECT_EQ(scope.watch(badgeProvider), 0); // watching twice subscribes once
    container.set(badgeProvider, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(renders, 1);
    scope.unwatch(badgeProvider);
    container.set(badgeProvider, 6);
    QCoreApplication::processEvents();
    EXPECT_EQ(renders, 1);
}

} // namespace
} // namespace korvanta::platform::state
