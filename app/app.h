// KorvantaApp: the root view. It shows the router's pages (inside the two wrapper views every
// routed page sits in), carries the dark theme for everything below it, follows the translation
// layer's locale, gives the top-level window its title and installs the desktop keys
// (KeyboardNavigation) on that window.
//
// CarIntegrationBootstrap and WebAppFrame are the wrappers: each shows its child unchanged,
// with no margin or decoration of its own. They are the places where car-screen integration and
// a web-app frame attach; on the desktop neither adds anything.
#pragma once

#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "platform/state/consumer_scope.h"
#include "platform/state/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace korvanta {

class KeyboardNavigation;

class CarIntegrationBootstrap : public QWidget {
    Q_OBJECT

public:
    // Takes ownership of `child`.
    CarIntegrationBootstrap(platform::state::ProviderContainer& container, QWidget* child,
                            QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    platform::state::ProviderContainer& container() const { return *container_; }

private:
    platform::state::ProviderContainer* container_;
    QPointer<QWidget> child_;
};

class WebAppFrame : public QWidget {
    Q_OBJECT

public:
    // Takes ownership of `child`.
    explicit WebAppFrame(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }

private:
    QPointer<QWidget> child_;
};

class KorvantaApp : public QWidget {
    Q_OBJECT

public:
    static constexpr char kTitle[] = "Korvanta v0.11.6";

    // The container must outlive the view.
    explicit KorvantaApp(platform::state::ProviderContainer& container, QWidget* parent = nullptr);
    ~KorvantaApp() override;

    // The router shown, and the navigator showing it; null when the router could not be built.
    platform::router::Router* router() const { return router_.get(); }
    platform::router::Navigator* navigator() const { return navigator_; }
    // The outer wrapper around the routed pages (or around an empty box without a router).
    CarIntegrationBootstrap* bootstrap() const { return bootstrap_; }
    // The desktop keys (Enter, Escape) and the focus ring of the window holding the view.
    KeyboardNavigation* keyboardNavigation() const { return keyboard_; }

protected:
    bool event(QEvent* event) override;

private:
    void render();
    void applyTitle();

    platform::state::ProviderContainer* container_;
    QVBoxLayout* layout_;
    std::shared_ptr<platform::router::Router> router_;
    bool showingRouter_ = false;
    QPointer<CarIntegrationBootstrap> bootstrap_;
    QPointer<platform::router::Navigator> navigator_;
    KeyboardNavigation* keyboard_ = nullptr;
    platform::state::ConsumerScope consumer_;  // last: unsubscribes first
};

}  // namespace korvanta
