// SettingsScreen: the settings page ("/settings"). Until its feature is built it shows its translated
// title in the frame of the finished page (shared/widgets/pending_screen.h).
#pragma once

#include "platform/state/state.h"

#include <QWidget>

namespace korvanta {

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "settings.title";
    explicit SettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace korvanta
