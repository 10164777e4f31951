// MainShell: the frame around the five tab pages (map, feed, chat rooms, fuel hero, profile).
// It shows the router's shell navigator over the animated background, a bottom navigation bar
// 70 points high, and on the map tab a round create button at the top of the end edge that
// pushes the post form ("/feed/create"). When it opens it reloads the signed-in user and then
// records the last activity; every tab tap (the selected tab included) records it again and
// goes to the tab's location. Pages pushed outside the shell cover it; it keeps its state.
#pragma once

#include "platform/async/task_scope.h"
#include "platform/router/navigator.h"
#include "platform/router/route.h"
#include "platform/router/router.h"
#include "platform/router/route_state.h"
#include "platform/state/state.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QRectF;
class QPainter;

namespace korvanta {

class AnimatedRuBackground;

// The tabs in the navigation bar's order.
enum class ShellTab { map = 0, feed = 1, chat = 2, fuelHero = 3, profile = 4 };

// Paints the tab's icon into `box`: the filled form for the selected tab, the outline otherwise.
void paintShellTabIcon(QPainter& painter, int tab, bool filled, const QRectF& box, const QColor& color);
QIcon shellTabIcon(int tab, bool filled, const QColor& color);

class MainShell : public QWidget, public platform::router::RouteAware {
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;
    static constexpr int kNavigationBarHeight = 70;
    static constexpr int kCreateButtonSize = 56;
    static constexpr int kCreateIconSize = 28;
    static constexpr double kMapIntensity = 0.18;
    static constexpr double kTabIntensity = 0.36;

    // `child` is the shell's own navigator (taken over); `state` is that of the current tab page.
    // The container must outlive the shell.
    MainShell(ProviderContainer& container, platform::router::Navigator* child,
              const platform::router::RouteState& state, QWidget* parent = nullptr);
    ~MainShell() override;

    // The tab whose location begins `path`: the first of "/map", "/feed", "/chat", "/fuel-hero"
    // and "/profile" tested in this order by prefix; 0 (the map) when none does.
    static int indexForLocation(const QString& path);
    // The location of a tab; "/map" for 0 and any value outside 1..4.
    static QString locationForIndex(int index);
    // The label key of a tab ("nav.map", "nav.feed", "nav.chat", "nav.hero", "nav.profile").
    static QString labelKey(int index);

    int currentIndex() const { return currentIndex_; }
    platform::router::Navigator* childNavigator() const { return child_; }
    AnimatedRuBackground* background() const { return background_; }
    QWidget* navigationBar() const { return navigationBar_; }
    QAbstractButton* tabButton(int index) const;
    // The create button: shown on the map tab only.
    QAbstractButton* createButton() const { return createButton_; }

    // A tab tap: records the last activity (not awaited), then goes to the tab's location.
    void onTap(int index);

    void routeStateChanged(const platform::router::RouteState& state) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyIndex(int index);
    void placeCreateButton();
    Task<void> openTask();
    Task<void> recordLastActivity();

    ProviderContainer* container_;
    QPointer<platform::router::Router> router_;
    QPointer<platform::router::Navigator> child_;
    AnimatedRuBackground* background_ = nullptr;
    QWidget* navigationBar_ = nullptr;
    QList<QAbstractButton*> tabButtons_;
    QAbstractButton* createButton_ = nullptr;
    int currentIndex_ = -1;
    TaskScope scope_;  // last: pending work dies first
};

}  // namespace korvanta
