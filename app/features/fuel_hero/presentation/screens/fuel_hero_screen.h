// FuelHeroScreen: the fuel-hero programme tab ("/fuel-hero"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class FuelHeroScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "fuel_hero.title";
    explicit FuelHeroScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
