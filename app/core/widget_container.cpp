/*
 * Stores a provider container's address as an untyped pointer property on a root widget, and finds
 * it again by walking up a widget's parent chain.
 */
#include "core/widget_container.h"

#include <QVariant>
#include <QWidget>

namespace korvanta {

namespace {

constexpr char kProperty[] = "korvanta.providerContainer";

}  // namespace

void attachProviderContainer(QWidget* root, platform::state::ProviderContainer* container) {
    root->setProperty(kProperty, QVariant::fromValue(static_cast<void*>(container)));
}

platform::state::ProviderContainer* providerContainerOf(const QWidget* widget) {
    // The widget itself is checked first, so a nearer attachment hides one further up.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kProperty);
        if (value.isValid()) {
            return static_cast<platform::state::ProviderContainer*>(value.value<void*>());
        }
    }
    return nullptr;
}

}  // namespace korvanta
