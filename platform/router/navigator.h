// The widget that shows a router's page stack: the top page fills it, the pages below stay
// alive (hidden) so they keep their state, and a page arriving or leaving slides and fades
// (QPropertyAnimation, 250 ms) unless its route asks for no transition or reduced motion is
// on. A shell page gets a nested Navigator for its own pages.
#pragma once

#include "platform/router/route.h"
#include "platform/router/router.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QParallelAnimationGroup;

namespace korvanta::platform::router {

class Navigator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTransitionMs = 250;

    // The root navigator: shows `router`'s pages and follows its changes. The router must
    // outlive it or be destroyed first (then the navigator keeps its last pages).
    explicit Navigator(Router& router, QWidget* parent = nullptr);
    ~Navigator() override;

    Router* router() const { return router_; }

    // The top page's widget (for a shell page, the shell), nullptr when there is none.
    QWidget* currentPage() const;
    // The nested navigator of the top page when it is a shell, else nullptr.
    Navigator* childNavigator() const;
    // Page widgets, bottom first, and their keys.
    QList<QWidget*> pageWidgets() const;
    QStringList pageKeys() const;

    bool isAnimating() const;
    // Jumps a running transition to its end.
    void finishTransition();

    // The router of the navigator holding `widget` (a page, or anything inside one).
    static Router* routerOf(const QWidget* widget);

    // The application-wide reduced-motion flag: when set, pages change without transition.
    static void setReducedMotion(bool reduced);
    static bool reducedMotion();

signals:
    // The shown pages changed (after every go, push or pop that reached this navigator).
    void pagesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Nested {};
    struct Shown {
        QString key;
        const Route* route = nullptr;
        QPointer<QWidget> widget;
        QPointer<Navigator> inner;
        QString location;
        Transition transition = Transition::Standard;
    };

    Navigator(Router* router, Nested);

    void syncFromRouter();
    void setPages(const std::vector<Page>& pages);
    QWidget* buildPage(const Page& page, Navigator*& inner);
    void startTransition(QWidget* moving, bool entering, QList<QPointer<QWidget>> doomed);
    void completeTransition();
    void updateVisibility(QWidget* alsoShown);

    QPointer<Router> router_;
    std::vector<Shown> shown_;
    QPointer<QParallelAnimationGroup> animation_;
    QPointer<QWidget> animated_;
    QList<QPointer<QWidget>> doomed_; // removed pages kept until the transition ends
    bool syncing_ = false;
    bool resyncWanted_ = false;
};

} // namespace korvanta::platform::router
