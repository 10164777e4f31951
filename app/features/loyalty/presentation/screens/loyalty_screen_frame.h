// The frame both loyalty screens share: the feature page frame put into the screen, with a back
// arrow that pops the page (or, opened directly, goes to the profile tab that leads here).
#pragma once

#include "shared/widgets/phase11_feature_scaffold.h"

namespace korvanta::loyalty_screen {

Phase11FeatureScaffold* install(QWidget* screen, Phase11FeatureScaffold* frame);

}  // namespace korvanta::loyalty_screen
