/*
 * Shows the signed-in driver's personal price at a station as a bold label inside a ThrobBadge,
 * backed by a per-station future provider. The provider family runs loadPrice, which yields none
 * unless a user is signed in and otherwise awaits the loyalty repository's priceForYou. Each label
 * subscribes through its ConsumerScope, whose callback is render. When there is a usable price
 * with positive savings, render fills the text and shows the badge. In every other case it clears
 * the text, hides the badge and pins the height to zero, so the panel keeps no gap.
 */
#include "features/loyalty/presentation/widgets/station_price_for_you.h"

#include "core/theme/palette.h"
#include "features/loyalty/data/loyalty_repository.h"
#include "platform/i18n/translator.h"
#include "shared/providers/current_user_provider.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/throb_badge.h"

#include <QHBoxLayout>
#include <QLabel>

namespace korvanta {

namespace {

Task<std::optional<PriceForYouResult>> loadPrice(Ref ref, StationPriceArgs args) {
    const CurrentUserState user = ref.watch(currentUserProvider);
    const auto* signedIn = user.valueOrNull();
    // valueOrNull is null while the user state loads or has failed, and the inner optional is
    // empty when nobody is signed in; both give none without touching the repository.
    if (!signedIn || !signedIn->has_value()) co_return std::nullopt;
    const auto repository = ref.watch(loyaltyRepositoryProvider);
    co_return co_await repository->priceForYou(args.stationId);
}

}  // namespace

std::size_t qHash(const StationPriceArgs& args, std::size_t seed) noexcept {
    // The fuel type's hash is shifted one bit before the xor, so two fields with the same hash do
    // not cancel to zero.
    return ::qHash(args.stationId, seed) ^ (::qHash(args.fuelType, seed) << 1);
}

const FutureProviderFamily<std::optional<PriceForYouResult>, StationPriceArgs> stationPriceForYouProvider(
    [](Ref& ref, const StationPriceArgs& args) { return loadPrice(ref, args); });

StationPriceForYouLabel::StationPriceForYouLabel(ProviderContainer& container, QString stationId, QString fuelType,
                                                 bool compact, QWidget* parent)
    : QWidget(parent),
      stationId_(std::move(stationId)),
      fuelType_(std::move(fuelType)),
      compact_(compact),
      consumer_(container, this, &StationPriceForYouLabel::render) {
    setObjectName(QStringLiteral("StationPriceForYouLabel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel;
    label_->setObjectName(QStringLiteral("stationPriceForYouText"));
    label_->setTextFormat(Qt::PlainText);
    kit::setTextStyle(label_, TextStyle{compact_ ? 12 : 14, 700, QColor(palette::success)});
    badge_ = new ThrobBadge(label_);
    layout->addWidget(badge_, 0, Qt::AlignLeft);
    // Sets the first shown or hidden state at once, before any change reaches the consumer.
    render();
}

StationPriceForYouLabel::~StationPriceForYouLabel() = default;

QString StationPriceForYouLabel::text() const {
    // isVisibleTo(this) judges the badge only relative to this widget, so the text is reported
    // even while the panel itself is off screen.
    return badge_->isVisibleTo(this) ? label_->text() : QString();
}

QString StationPriceForYouLabel::priceText(double finalPrice) {
    // A final price of 52.349 becomes "52.3", passed as the "price" argument of the translation.
    return platform::i18n::tr(QStringLiteral("loyalty.price_for_you"),
                              {{QStringLiteral("price"), QString::number(finalPrice, 'f', 1)}});
}

void StationPriceForYouLabel::render() {
    // The price is asked for petrol 95 whatever the caller passed, as the panel always does.
    const auto value = consumer_.watch(
        stationPriceForYouProvider(StationPriceArgs{stationId_, LoyaltyRepository::kPriceFuelType}));
    // Loading and error states count as no price, so the label stays hidden through them.
    const auto* price = value.isLoading() || value.hasError() ? nullptr : value.valueOrNull();
    if (!price || !price->has_value() || (*price)->savings <= 0) {
        label_->clear();
        badge_->hide();
        // The shown branch below lifts this fixed height again by resetting the minimum and
        // maximum.
        setFixedHeight(0);
        return;
    }
    label_->setText(priceText((*price)->finalPrice));
    // Room for the badge's swelling inside this widget: placed at its edge, the swollen text
    // would be clipped here (the first letter losing its left side).
    layout()->setContentsMargins(ThrobBadge::swellRoom(badge_->sizeHint()));
    badge_->show();
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
}

}  // namespace korvanta
