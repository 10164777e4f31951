#include "routing/app_router.h"

#include "platform/i18n/translator.h"
#include "shared/services/supabase_service.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace korvanta {

namespace {

using platform::router::Route;
using platform::router::RouteState;
using platform::router::Router;
using platform::router::RouterConfig;

// A page that shows the application's name and the page's location.
QWidget* placeholderPage(const RouteState& state) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("placeholderPage:") + state.path);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* title = new QLabel(page);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setText(platform::i18n::tr(QStringLiteral("app.title")));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 600; color: #FFFF6200;"));
    layout->addWidget(title);
    auto* subtitle = new QLabel(page);
    subtitle->setObjectName(QStringLiteral("placeholderLocation"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setText(state.path);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);
    layout->addStretch();
    return page;
}

}  // namespace

QString initialAppLocation() {
    return SupabaseService::isAuthenticated() ? QStringLiteral("/map") : QStringLiteral("/welcome");
}

const platform::state::Provider<std::shared_ptr<Router>> routerProvider([](platform::state::Ref&) {
    RouterConfig config;
    config.routes.push_back(Route::page(QStringLiteral("/welcome"), &placeholderPage));
    config.routes.push_back(Route::page(QStringLiteral("/map"), &placeholderPage));
    config.initialLocation = initialAppLocation();
    // The default error page reads "Page not found: " + path.
    return std::make_shared<Router>(std::move(config));
});

}  // namespace korvanta
