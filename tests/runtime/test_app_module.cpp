// A tiny application library for the view controller tests: it says hello on a channel and
// hands back a root label (after a first root that it replaces at once).
#include "runtime/app_context.h"

#include <QLabel>

extern "C" Q_DECL_EXPORT void korvanta_app_entry(korvanta::runtime::AppContext* context) {
    auto* first = new QLabel(QStringLiteral("first root"));
    first->setObjectName(QStringLiteral("firstRoot"));
    context->runApp(first);

    auto* root = new QLabel(QStringLiteral("Тестовое приложение"));
    root->setObjectName(QStringLiteral("testRoot"));
    root->setAlignment(Qt::AlignCenter);
    root->setStyleSheet(QStringLiteral("color: #FF6200;"));
    context->runApp(root);

    context->messenger()->send(QStringLiteral("test/started"), QByteArray("hello"));
}
