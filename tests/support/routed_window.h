// A top-level window showing a router's pages with the application's desktop keys installed
// (Enter presses the focused button, Escape closes a sheet or leaves the page), for tests that
// drive a screen the way a user at a keyboard does.
#pragma once

#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/widgets/keyboard_navigation.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace korvanta::testing {

class RoutedWindow {
public:
    // Shows the window (420 x 800) and waits until it is active; check active() after.
    explicit RoutedWindow(platform::router::RouterConfig config)
        : router_(std::make_unique<platform::router::Router>(std::move(config))), window_(std::make_unique<QWidget>()) {
        platform::router::Navigator::setReducedMotion(true);
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator_ = new platform::router::Navigator(*router_, window_.get());
        layout->addWidget(navigator_);
        new KeyboardNavigation(window_.get(), [navigator = navigator_] { return navigator; });
        window_->resize(420, 800);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        active_ = QTest::qWaitForWindowActive(window_.get());
    }
    ~RoutedWindow() {
        window_.reset(); // the pages go before the router they were built for
        router_.reset();
        platform::router::Navigator::setReducedMotion(false);
    }
    RoutedWindow(const RoutedWindow&) = delete;
    RoutedWindow& operator=(const RoutedWindow&) = delete;

    bool active() const { return active_; }
    platform::router::Router& router() { return *router_; }
    QWidget* window() { return window_.get(); }
    QWidget* currentPage() { return navigator_->currentPage(); }

private:
    std::unique_ptr<platform::router::Router> router_;
    std::unique_ptr<QWidget> window_;
    platform::router::Navigator* navigator_ = nullptr;
    bool active_ = false;
};

}  // namespace korvanta::testing
