/*
 * Puts a feature frame into a screen through a margin-free layout that the frame fills, and wires
 * the frame's back arrow to the screen's router.
 */
#include "features/loyalty/presentation/screens/loyalty_screen_frame.h"

#include "platform/router/navigator.h"
#include "platform/router/router.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvanta::loyalty_screen {

Phase11FeatureScaffold* install(QWidget* screen, Phase11FeatureScaffold* frame) {
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(frame);
    frame->setBackButtonVisible(true);
    // The guard lets the handler see that the screen is gone; with no screen or no router a back
    // press does nothing, and with nothing to pop it goes to /profile.
    const QPointer<QWidget> owner(screen);
    QObject::connect(frame, &Phase11FeatureScaffold::backRequested, screen, [owner] {
        platform::router::Router* router = owner ? platform::router::Navigator::routerOf(owner) : nullptr;
        if (!router) return;
        if (router->canPop()) {
            router->pop();
        } else {
            router->go(QStringLiteral("/profile"));
        }
    });
    return frame;
}

}  // namespace korvanta::loyalty_screen
