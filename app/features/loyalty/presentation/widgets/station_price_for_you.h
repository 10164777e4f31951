// The driver's personal price at a station, as a provider per station and as the small green
// label the map's station panel shows ("your price ..."). The label shows nothing while the
// price loads, on an error, without a price, or when the price saves nothing.
//
//   auto* label = new StationPriceForYouLabel(container, station.id, QStringLiteral("petrol_95"), false);
#pragma once

#include "core/theme/palette.h"
#include "features/loyalty/domain/loyalty_models.h"
#include "platform/state/state.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>

class QLabel;

namespace korvanta {

class ThrobBadge;

struct StationPriceArgs {
    QString stationId;
    QString fuelType;  // the fuel type's wire text; always "petrol_95" today

    // Equal by station: every caller asks for the same fuel type.
    friend bool operator==(const StationPriceArgs& a, const StationPriceArgs& b) { return a.stationId == b.stationId; }
};
std::size_t qHash(const StationPriceArgs& args, std::size_t seed = 0) noexcept;

// None while nobody is signed in; otherwise the repository's priceForYou for the station,
// fetched once per station and signed-in user for the run.
extern const FutureProviderFamily<std::optional<PriceForYouResult>, StationPriceArgs> stationPriceForYouProvider;

class StationPriceForYouLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kPriceColor = palette::success;

    // `compact` draws the text a size smaller (12 instead of 14) for tight rows; the station
    // panel passes false.
    StationPriceForYouLabel(ProviderContainer& container, QString stationId, QString fuelType,
                            bool compact = false, QWidget* parent = nullptr);
    ~StationPriceForYouLabel() override;

    const QString& stationId() const { return stationId_; }
    const QString& fuelType() const { return fuelType_; }
    // The text shown, empty while nothing is shown.
    QString text() const;
    // The text for a price: "loyalty.price_for_you" with the final price to one decimal.
    static QString priceText(double finalPrice);

private:
    void render();

    QString stationId_;
    QString fuelType_;
    bool compact_;
    ThrobBadge* badge_ = nullptr;
    QLabel* label_ = nullptr;
    ConsumerScope consumer_;
};

}  // namespace korvanta
