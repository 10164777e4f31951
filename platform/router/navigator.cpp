/*
 * Keeps a widget stack in step with a router's page list and animates changes of the top page. The
 * root navigator listens to Router::changed and hands the router's pages to setPages. setPages
 * reuses every shown widget whose key and route still match, builds the rest, and then either
 * slides and fades or swaps at once. While a transition runs, removed widgets wait in doomed_, and
 * completeTransition disposes of them; updateVisibility then shows only the top page. Nested
 * navigators made for shell pages get their pages from their parent's setPages, not from the
 * router.
 */
#include "platform/router/navigator.h"

#include "platform/core/exception.h"
#include "platform/log/app_logger.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <algorithm>
#include <memory>

namespace korvanta::platform::router {

namespace {

// Shared by every navigator; setPages reads it when it decides whether to animate.
bool reducedMotionFlag = false;

// The page slides in from a quarter of the width while it fades in.
constexpr int kSlideDivisor = 4;

void dispose(QWidget* widget) {
    if (widget) {
        // Deferred: the page may be running the very handler that moved away from it.
        widget->hide();
        widget->deleteLater();
    }
}

} // namespace

Navigator::Navigator(Router& router, QWidget* parent) : QWidget(parent), router_(&router) {
    connect(&router, &Router::changed, this, &Navigator::syncFromRouter);
    syncFromRouter();
}

// The nested constructor connects to nothing: its pages come only from the parent navigator's
// setPages.
Navigator::Navigator(Router* router, Nested) : QWidget(nullptr), router_(router) {}

Navigator::~Navigator() {
    if (animation_) {
        animation_->stop();
    }
}

QWidget* Navigator::currentPage() const {
    return shown_.empty() ? nullptr : shown_.back().widget.data();
}

Navigator* Navigator::childNavigator() const {
    return shown_.empty() ? nullptr : shown_.back().inner.data();
}

QList<QWidget*> Navigator::pageWidgets() const {
    QList<QWidget*> widgets;
    for (const Shown& shown : shown_) {
        widgets.append(shown.widget.data());
    }
    return widgets;
}

QStringList Navigator::pageKeys() const {
    QStringList keys;
    for (const Shown& shown : shown_) {
        keys.append(shown.key);
    }
    return keys;
}

bool Navigator::isAnimating() const {
    return !animation_.isNull();
}

void Navigator::finishTransition() {
    if (animation_) {
        // stop() ends the group without its finished signal, so completeTransition is called here
        // by hand.
        animation_->stop();
        completeTransition();
    }
}

Router* Navigator::routerOf(const QWidget* widget) {
    // Walks up the parent chain and stops at the nearest navigator. A nested navigator holds the
    // same router as its parent.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* navigator = qobject_cast<const Navigator*>(w)) {
            return navigator->router();
        }
    }
    return nullptr;
}

void Navigator::setReducedMotion(bool reduced) {
    reducedMotionFlag = reduced;
}

bool Navigator::reducedMotion() {
    return reducedMotionFlag;
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every page is sized to the new area. Only the page being animated keeps its current
    // position, so its slide is not reset.
    for (const Shown& shown : shown_) {
        if (shown.widget) {
            shown.widget->resize(event->size());
            if (shown.widget != animated_) {
                shown.widget->move(0, 0);
            }
        }
    }
    for (const auto& widget : doomed_) {
        if (widget) {
            widget->resize(event->size());
        }
    }
}

void Navigator::syncFromRouter() {
    if (!router_) {
        return;
    }
    if (syncing_) {
        // A page built during this sync moved again; lay out the newest stack afterwards.
        resyncWanted_ = true;
        return;
    }
    syncing_ = true;
    // Repeats until a pass ends without a nested change, so the router's newest stack is the one
    // shown. The loop also stops if the router is destroyed meanwhile.
    do {
        resyncWanted_ = false;
        // A copy: builders may move the router while we walk the pages.
        const std::vector<Page> pages = router_->pages();
        setPages(pages);
    } while (resyncWanted_ && router_);
    syncing_ = false;
}

void Navigator::setPages(const std::vector<Page>& pages) {
    // Ends any running transition first, so shown_, doomed_ and animated_ describe one settled
    // state before they are replaced.
    finishTransition();
    QPointer<QWidget> oldTop = shown_.empty() ? nullptr : shown_.back().widget.data();
    const Transition oldTopTransition =
        shown_.empty() ? Transition::None : shown_.back().transition;

    // Whatever is still in `old` after the loop is removed.
    std::vector<Shown> old = std::move(shown_);
    shown_.clear();
    std::vector<Shown> next;
    QWidget* created = nullptr;
    for (const Page& page : pages) {
        // A page is reused only when its key and route match and its widget still exists. The
        // match is erased from `old`, so two pages never share one widget.
        const auto kept = std::find_if(old.begin(), old.end(), [&](const Shown& s) {
            return s.key == page.key && s.route == page.route && s.widget;
        });
        if (kept != old.end()) {
            Shown shown = std::move(*kept);
            old.erase(kept);
            // A kept shell hands its child pages to its nested navigator, which lays them out and
            // animates on its own.
            if (shown.inner) {
                shown.inner->setPages(page.children);
            }
            // Only a changed location reaches the page, e.g. "/chat/42" becoming "/chat/42?q=a".
            if (shown.location != page.state.location) {
                shown.location = page.state.location;
                if (auto* aware = dynamic_cast<RouteAware*>(shown.widget.data())) {
                    aware->routeStateChanged(page.state);
                }
            }
            next.push_back(std::move(shown));
            continue;
        }
        Navigator* inner = nullptr;
        // buildPage never returns null, so nothing here checks the widget.
        QWidget* widget = buildPage(page, inner);
        widget->setParent(this);
        widget->setGeometry(rect());
        widget->hide();
        Shown shown;
        shown.key = page.key;
        shown.route = page.route;
        shown.widget = widget;
        shown.inner = inner;
        shown.location = page.state.location;
        shown.transition = page.transition();
        next.push_back(std::move(shown));
        // Holds the last widget built; below it tells a newly arrived top from one that was
        // uncovered.
        created = widget;
    }
    shown_ = std::move(next);

    QWidget* newTop = currentPage();
    QList<QPointer<QWidget>> removed;
    for (const Shown& gone : old) {
        if (gone.widget) {
            removed.append(gone.widget);
        }
    }
    const bool oldTopRemoved = oldTop && removed.contains(oldTop);
    // Animation needs a visible navigator and a top page both before and after that differs
    // between the two.
    const bool animate = !reducedMotionFlag && oldTop && newTop && newTop != oldTop && isVisible();
    // A newly built top with a Standard transition slides in. An existing page that became top
    // because the old top was removed lets the old top slide out instead, when the old top's own
    // transition is Standard.
    if (animate && newTop == created && shown_.back().transition == Transition::Standard) {
        startTransition(newTop, true, removed);
    } else if (animate && newTop != created && oldTopRemoved &&
               oldTopTransition == Transition::Standard) {
        startTransition(oldTop, false, removed);
    } else {
        // Otherwise removed widgets go at once and the new top shows without motion.
        for (const auto& widget : removed) {
            dispose(widget);
        }
        updateVisibility(nullptr);
    }
    emit pagesChanged();
}

QWidget* Navigator::buildPage(const Page& page, Navigator*& inner) {
    inner = nullptr;
    QWidget* widget = nullptr;
    try {
        // A page without a route is an error entry. It gets the router's error builder, or a blank
        // widget when the router is gone.
        if (!page.route) {
            if (router_) {
                widget = router_->errorBuilder()(page.state);
            }
        } else if (page.route->isShell()) {
            // Owned here until the shell has taken it (or failed to).
            std::unique_ptr<Navigator> child(new Navigator(router_.data(), Nested{}));
            // The child pages are set before the shell builder runs, so the shell receives a
            // navigator that already holds its pages.
            child->setPages(page.children);
            widget = page.route->shellBuilder(page.state, child.get());
            // When the builder returns null, `child` stays with the unique_ptr and is deleted at
            // scope exit.
            if (widget) {
                // A shell that did not put the navigator into its layout still becomes its parent,
                // so the navigator is deleted with the shell.
                if (!child->parentWidget()) {
                    child->setParent(widget);
                }
                inner = child.release();
            }
        } else {
            widget = page.route->builder(page.state);
        }
    } catch (...) {
        // A builder that fails shows the error page rather than taking the window down.
        AppLogger::error(QStringLiteral("The page for %1 failed to build").arg(page.state.location),
                         std::current_exception());
        RouteState failed = page.state;
        failed.error = std::current_exception();
        widget = nullptr;
        if (router_) {
            // The error builder may throw as well; then the blank widget below is used.
            try {
                widget = router_->errorBuilder()(failed);
            } catch (...) {
                widget = nullptr;
            }
        }
    }
    return widget ? widget : new QWidget;
}

void Navigator::startTransition(QWidget* moving, bool entering, QList<QPointer<QWidget>> doomed) {
    animated_ = moving;
    doomed_ = std::move(doomed);
    // Entering: the page that was on top stays visible beneath until the end. Leaving: the
    // new top shows beneath the page that slides away.
    QWidget* beneath = nullptr;
    if (entering) {
        // Beneath is the page below the new top, unless a removed page is still visible. Then the
        // last such page stays beneath, e.g. after a go replaced the whole stack.
        beneath = shown_.size() >= 2 ? shown_[shown_.size() - 2].widget.data() : nullptr;
        for (const auto& widget : doomed_) {
            if (widget && widget->isVisible()) {
                beneath = widget;
            }
        }
    } else {
        // When leaving, the uncovered page is already the last of shown_.
        beneath = currentPage();
    }
    updateVisibility(beneath);
    moving->show();
    moving->raise();

    auto* effect = new QGraphicsOpacityEffect(moving);
    moving->setGraphicsEffect(effect);
    // At a width of 800 the page slides 200 pixels.
    const QPoint shifted(width() / kSlideDivisor, 0);
    auto* group = new QParallelAnimationGroup(this);
    auto* slide = new QPropertyAnimation(moving, "pos", group);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    slide->setDuration(kTransitionMs);
    fade->setDuration(kTransitionMs);
    slide->setStartValue(entering ? shifted : QPoint(0, 0));
    slide->setEndValue(entering ? QPoint(0, 0) : shifted);
    fade->setStartValue(entering ? 0.0 : 1.0);
    fade->setEndValue(entering ? 1.0 : 0.0);
    // An entering page slows into place; a leaving one speeds up away.
    const QEasingCurve curve(entering ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    slide->setEasingCurve(curve);
    fade->setEasingCurve(curve);
    group->addAnimation(slide);
    group->addAnimation(fade);
    // Kept in a QPointer, so isAnimating and finishTransition see null once completeTransition
    // clears it.
    animation_ = group;
    connect(group, &QParallelAnimationGroup::finished, this, &Navigator::completeTransition);
    group->start();
}

void Navigator::completeTransition() {
    if (animation_) {
        // Deferred, because this can run inside the group's own finished signal.
        animation_->deleteLater();
        animation_ = nullptr;
    }
    if (animated_) {
        // Removing the effect ends the fade; moving to the origin resets a page that
        // finishTransition stopped mid-slide.
        animated_->setGraphicsEffect(nullptr);
        animated_->move(0, 0);
    }
    animated_ = nullptr;
    for (const auto& widget : doomed_) {
        dispose(widget);
    }
    doomed_.clear();
    updateVisibility(nullptr);
}

void Navigator::updateVisibility(QWidget* alsoShown) {
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        QWidget* widget = shown_[i].widget;
        if (!widget) {
            continue;
        }
        // Only the top page and alsoShown stay visible. The top is raised above the page kept
        // beneath it.
        const bool top = i + 1 == shown_.size();
        widget->setVisible(top || widget == alsoShown);
        if (top) {
            widget->raise();
        }
    }
}

} // namespace korvanta::platform::router
