// The fixture of the loyalty views' tests: a shown window the views are placed in, its notices
// and overlays, and a fake repository in a provider container.
#pragma once

#include "tests/app/features/loyalty/loyalty_test_support.h"
#include "tests/app/shared/providers/backend_fixture.h"

#include "core/channels/barcode_scanner.h"
#include "features/loyalty/presentation/providers/loyalty_providers.h"
#include "features/loyalty/presentation/screens/loyalty_cards_screen.h"
#include "features/loyalty/presentation/screens/loyalty_hub_screen.h"
#include "features/loyalty/presentation/state/loyalty_card_form_state.h"
#include "features/loyalty/presentation/widgets/loyalty_card_actions.h"
#include "features/loyalty/presentation/widgets/loyalty_card_list.h"
#include "features/loyalty/presentation/widgets/loyalty_flip_card.h"
#include "features/loyalty/presentation/widgets/loyalty_overlay.h"
#include "features/loyalty/presentation/widgets/loyalty_scanner_view.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "features/loyalty/presentation/widgets/station_price_for_you.h"
#include "platform/log/log_capture.h"
#include "plugins/barcode_scanner/barcode_frame_decoder.h"
#include "plugins/barcode_scanner/barcode_scanner_plugin.h"
#include "shared/widgets/elided_lines.h"
#include "shared/widgets/throb_badge.h"
#include "tests/support/manual_animation_clock.h"
#include "tests/support/phone_window.h"
#include "runtime/binary_messenger.h"
#include "runtime/event_channel.h"

#include <QCameraDevice>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPushButton>
#include <QToolButton>

namespace korvanta {

using testing::FakeLoyaltyRepository;
using testing::sampleCard;
using testing::waitUntil;

// Member order matters. The environment is built first, so texts and theme exist before any
// widget. The repository is built before the container, whose override captures it. The window
// comes last, so it is destroyed first, together with every widget parented to it, while the
// container and environment still exist.
class LoyaltyViewsTest : public ::testing::Test {
protected:
    // findChildren searches the whole window tree by object name, hidden notices included. It runs
    // anew on each call, so deleted notices no longer appear.
    QList<QLabel*> notices() const { return window.findChildren<QLabel*>(QStringLiteral("loyaltyNotice")); }
    QList<LoyaltyOverlay*> overlays() { return LoyaltyOverlay::openOverlays(&window); }

    testing::LoyaltyUiEnvironment environment;
    // The test keeps this pointer and mutates the same instance the container hands to every
    // provider, so flags and lists set mid-test reach the views.
    std::shared_ptr<FakeLoyaltyRepository> repository = std::make_shared<FakeLoyaltyRepository>();
    // The cast gives the base type the provider holds; the override replaces the repository for
    // every read made through this container.
    ProviderContainer container{std::vector<platform::state::Override>{
        loyaltyRepositoryProvider.overrideWithValue(std::static_pointer_cast<LoyaltyRepository>(repository))}};
    // Declared last so it is destroyed before the container and the environment.
    testing::PhoneWindow window;
};

}  // namespace korvanta
