// The provider container a widget tree was built with. The root view attaches its container;
// a shared view deep inside a page (an avatar needing the picture loader) finds it through its
// ancestors instead of a process-wide default.
#pragma once

#include "platform/state/provider_container.h"

class QWidget;

namespace korvanta {

void attachProviderContainer(QWidget* root, platform::state::ProviderContainer* container);
// The nearest attached container among the widget and its ancestors; null when none.
platform::state::ProviderContainer* providerContainerOf(const QWidget* widget);

}  // namespace korvanta
