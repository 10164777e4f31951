/*
 * Builds the pieces of the shared road frame: an app-bar tool button that runs a callback on
 * click, and the feature scaffold installed around a page's body with AppRoutes::map passed to
 * installFeatureFrame.
 */
#include "features/road/presentation/screens/road_screen_frame.h"

#include "platform/i18n/translator.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/kit_style.h"

#include <QToolButton>

namespace korvanta {

QToolButton* roadAppBarAction(RoadIcon icon, const QString& tooltipKey, const QString& objectName,
                              std::function<void()> action) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(roadIcon(icon, Qt::white));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(platform::i18n::tr(tooltipKey));
    // The accessible name reuses the already translated tooltip, so screen readers hear the same
    // text.
    button->setAccessibleName(button->toolTip());
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    kit::setLook(button, Look::RoadBarAction);
    // The lambda takes the callback by move and checks it, so an empty std::function gives a
    // button that does nothing; the button is the context, so the connection ends with it.
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

FeatureScaffold* buildRoadScreenFrame(QWidget* page, FeaturePage feature, QWidget* body,
                                      const QList<QWidget*>& actions,
                                      FeatureScaffold::RefreshAction onRefresh) {
    auto* frame = new FeatureScaffold(feature, body, actions, nullptr, std::move(onRefresh), page);
    return installFeatureFrame(page, frame, AppRoutes::map);
}

}  // namespace korvanta
