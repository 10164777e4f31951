#include "app.h"

#include "core/widget_container.h"

#include "core/startup/first_frame_probe.h"
#include "core/theme/app_theme.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "routing/app_router.h"
#include "shared/widgets/keyboard_navigation.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/readable_width.h"

#include <QEvent>
#include <QVBoxLayout>

namespace korvanta {

namespace {

// What the wrappers show when the router hands them no page: an empty box of zero size.
QWidget* emptyBox() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("emptyRootBox"));
    box->setFixedSize(0, 0);
    return box;
}

}  // namespace

CarIntegrationBootstrap::CarIntegrationBootstrap(platform::state::ProviderContainer& container,
                                                 QWidget* child, QWidget* parent)
    : QWidget(parent), container_(&container), child_(child) {
    setObjectName(QStringLiteral("carIntegrationBootstrap"));
    bareColumn(this)->addWidget(child);
}

WebAppFrame::WebAppFrame(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("webAppFrame"));
    bareColumn(this)->addWidget(child);
}

KorvantaApp::KorvantaApp(platform::state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(&container),
      layout_(bareColumn(this)),
      consumer_(container, this, &KorvantaApp::render) {
    setObjectName(QStringLiteral("korvantaApp"));
    setWindowTitle(QString::fromUtf8(kTitle));
    attachProviderContainer(this, &container);
    // The dark theme is the only one: palette and fonts for painting, the style sheet for the
    // standard widgets, the surface colour behind every page.
    const ThemeData theme = AppTheme::darkTheme();
    setPalette(theme.palette());
    setFont(theme.baseFont());
    setStyleSheet(theme.styleSheet());
    setAutoFillBackground(true);
    if (platform::i18n::Translator* translator = platform::i18n::Translator::current()) {
        connect(translator, &platform::i18n::Translator::localeChanged, this, &KorvantaApp::render);
    }
    keyboard_ = new KeyboardNavigation(this, [this] { return navigator_.data(); });
    // Scrolling pages keep a readable column on a wide window.
    new ReadableWidth(this);
    render();
}

KorvantaApp::~KorvantaApp() = default;

void KorvantaApp::render() {
    if (platform::i18n::Translator* translator = platform::i18n::Translator::current()) {
        setLocale(translator->locale());
    }
    std::shared_ptr<platform::router::Router> router;
    try {
        router = consumer_.watch(routerProvider);
    } catch (...) {
        AppLogger::error(QStringLiteral("The router could not be built"), std::current_exception());
    }
    if (bootstrap_ && router == router_ && showingRouter_ == static_cast<bool>(router)) {
        return;
    }
    // A new router (or none): the wrappers are built afresh around its navigator.
    if (bootstrap_) {
        layout_->removeWidget(bootstrap_);
        delete bootstrap_.data();
    }
    router_ = router;
    showingRouter_ = static_cast<bool>(router);
    QWidget* content = nullptr;
    if (router) {
        navigator_ = new platform::router::Navigator(*router);
        content = navigator_;
        FirstFrameProbe::watch(this, [this]() -> QWidget* { return navigator_ ? navigator_->currentPage() : nullptr; });
    } else {
        navigator_ = nullptr;
        content = emptyBox();
    }
    bootstrap_ = new CarIntegrationBootstrap(*container_, new WebAppFrame(content), this);
    layout_->addWidget(bootstrap_);
}

void KorvantaApp::applyTitle() {
    QWidget* top = window();
    if (top && top->windowTitle() != QString::fromUtf8(kTitle)) {
        top->setWindowTitle(QString::fromUtf8(kTitle));
    }
}

bool KorvantaApp::event(QEvent* event) {
    // The runtime puts the root view into its own window: the title goes to whichever window
    // holds us now, and so do the desktop keys.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        applyTitle();
        if (keyboard_) keyboard_->attachToWindow();
    }
    return QWidget::event(event);
}

}  // namespace korvanta
