/*
 * Shows the user's loyalty cards and rebuilds all of its content on every render. consumer_ is
 * given render as its callback, and render watches userLoyaltyCardsProvider. Each pass clears the
 * layout, then adds a busy bar, an error text, the empty text with an optional add button, or one
 * flip card per card, each wrapped in a pulsing badge and a delayed fade-in. statusText_ keeps
 * whichever text was shown.
 */
#include "features/loyalty/presentation/widgets/loyalty_card_list.h"

#include "core/theme/app_theme.h"
#include "features/loyalty/presentation/providers/loyalty_providers.h"
#include "features/loyalty/presentation/widgets/loyalty_flip_card.h"
#include "features/loyalty/presentation/widgets/loyalty_icons.h"
#include "features/loyalty/presentation/widgets/loyalty_ui.h"
#include "shared/widgets/fade_slide_in.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/throb_badge.h"
#include "shared/widgets/layout_clearing.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvanta {

// consumer_ is declared last, so layout_ and the other members exist before it can call render.
LoyaltyCardList::LoyaltyCardList(ProviderContainer& container, int staggerMs, bool offersAdd, QWidget* parent)
    : QWidget(parent), staggerMs_(staggerMs), offersAdd_(offersAdd), layout_(new QVBoxLayout(this)),
      consumer_(container, this, &LoyaltyCardList::render) {
    setObjectName(QStringLiteral("LoyaltyCardList"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    render();
}

LoyaltyCardList::~LoyaltyCardList() = default;

// findChildren searches the whole widget tree, so it finds the cards inside their badge and fade
// wrappers.
QList<LoyaltyFlipCard*> LoyaltyCardList::cards() const {
    return findChildren<LoyaltyFlipCard*>();
}

QString LoyaltyCardList::statusText() const {
    return statusText_;
}

void LoyaltyCardList::clear() {
    // Later, not now: a card may be inside its own delete when the list reloads.
    clearLayoutLater(layout_);
    // The add button is rebuilt by render, so the stale pointer is dropped here.
    addButton_ = nullptr;
}

void LoyaltyCardList::render() {
    const auto value = consumer_.watch(userLoyaltyCardsProvider);
    clear();
    statusText_.clear();
    const ThemeData t = AppTheme::darkTheme();
    // A filled button with a white icon appears under the empty text. An outlined one with a
    // primary-coloured icon appears under the cards.
    const auto addButton = [this](bool filled) {
        auto* button = new QPushButton(loyaltyIcon(LoyaltyIcon::add, filled ? Qt::white : AppTheme::darkTheme().colors.primary),
                                       loyaltyText(QStringLiteral("loyalty.add_card")));
        button->setObjectName(QStringLiteral("loyaltyListAdd"));
        styleLoyaltyButton(button, filled);
        connect(button, &QPushButton::clicked, this, &LoyaltyCardList::addRequested);
        addButton_ = button;
        layout_->addWidget(button);
    };
    const auto text = [&](const QString& shown, const QString& name) {
        auto* label = new QLabel(shown);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        kit::setTextStyle(label, TextStyle{14, 0, t.secondaryText});
        layout_->addWidget(label);
        // Only the empty and error texts set statusText_. Loading and the card list leave it empty
        // after clear.
        statusText_ = shown;
    };
    value.when(
        [&](const QList<UserLoyaltyCard>& list) {
            if (list.isEmpty()) {
                text(loyaltyText(QStringLiteral("loyalty.empty")), QStringLiteral("loyaltyEmpty"));
                if (offersAdd_) addButton(true);
                return;
            }
            int index = 0;
            for (const UserLoyaltyCard& card : list) {
                auto* flip = new LoyaltyFlipCard(consumer_.container(), card);
                // The card shows the pulse around its barcode; scaling its pixels would blur the bars.
                auto* badge = new ThrobBadge(flip);
                badge->setChildPaintsPulse(true);
                // The badge's pulse is forwarded to the card, which paints the pulse itself.
                connect(badge, &ThrobBadge::pulsed, flip, &LoyaltyFlipCard::setPulse);
                // Each card waits one more stagger than the one before. With staggerMs 80, the
                // third card (index 2) starts after 160 ms.
                layout_->addWidget(new FadeSlideIn(badge, index * staggerMs_));
                ++index;
            }
            if (offersAdd_) addButton(false);
        },
        [&](std::exception_ptr error) {
            // The error state never offers the add button.
            text(loyaltyErrorText(errorText(error)), QStringLiteral("loyaltyError"));
        },
        [&] {
            auto* progress = new QProgressBar;
            progress->setObjectName(QStringLiteral("loyaltyLoading"));
            // A 0 to 0 range makes QProgressBar show an indeterminate busy animation.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setFixedSize(120, 4);
            layout_->addWidget(progress, 0, Qt::AlignHCenter);
        });
}

}  // namespace korvanta
