/*
 * Builds the router's fallback page: a centred, word-wrapped plain-text label on a named widget,
 * with its text chosen by errorPageText from the route state.
 */
#include "platform/router/error_page.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace korvanta::platform::router {

QString errorPageText(const RouteState& state) {
    // A state without any error counts as not found too, so the page then names the path instead
    // of showing an empty error text.
    if (!state.error || state.isNotFound()) {
        return QStringLiteral("Page not found: ") + state.path;
    }
    return korvanta::errorText(state.error);
}

QWidget* buildDefaultErrorPage(const RouteState& state) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("routerErrorPage"));
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(page);
    // The location comes from outside (links, other screens): never read it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(errorPageText(state));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label, 0, Qt::AlignCenter);
    return page;
}

} // namespace korvanta::platform::router
