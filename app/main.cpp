// The application library's entry point, called once by the runtime's view controller.
#include "core/runtime_context.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace korvanta {

// Starts the application inside the runtime context set by the entry point.
void appMain() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("korvantaRoot"));
    root->setStyleSheet(QStringLiteral("background-color: #1A1A1A; color: #FFFFFF;"));
    auto* layout = new QVBoxLayout(root);
    auto* title = new QLabel(QStringLiteral("Korvanta"), root);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #FF6200; font-size: 28px; font-weight: 600;"));
    layout->addWidget(title);
    if (auto* context = RuntimeContext::get()) {
        context->runApp(root);
    } else {
        delete root;
    }
}

}  // namespace korvanta

extern "C" Q_DECL_EXPORT void korvanta_app_entry(korvanta::runtime::AppContext* context) {
    korvanta::RuntimeContext::set(context);
    korvanta::appMain();
}
