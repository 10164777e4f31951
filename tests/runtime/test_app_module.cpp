// A tiny application library for the view controller tests: it says hello on a channel and
// hands back a root label (after a first root that it replaces at once). The first root is built
// on its own and moved into the view; the second is built inside the view from the start.
#include "runtime/app_context.h"

#include <QLabel>

extern "C" Q_DECL_EXPORT void korvanta_app_entry(korvanta::runtime::AppContext* context) {
    auto* first = new QLabel(QStringLiteral("first root"));
    first->setObjectName(QStringLiteral("firstRoot"));
    context->runApp(first);

    auto* root = new QLabel(QStringLiteral("Тестовое приложение"), context->rootParent());
    root->setObjectName(QStringLiteral("testRoot"));
    root->setProperty("builtInsideTheView", root->parentWidget() != nullptr);
    root->setAlignment(Qt::AlignCenter);
    root->setStyleSheet(QStringLiteral("color: #FF6200;"));
    context->runApp(root);

    context->messenger()->send(QStringLiteral("test/started"), QByteArray("hello"));
}
