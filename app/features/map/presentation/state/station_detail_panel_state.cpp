/*
 * Implements the station panel's working-copy replacement, its confirmation line and the
 * confirmation round trip. confirmStatus() raises `confirming` and launches runConfirm() in
 * scope_. runConfirm() awaits the provider's call and applies the reply to the copy only if the
 * same station is still shown. It then posts a notice and lowers `confirming` again.
 */
#include "features/map/presentation/state/station_detail_panel_state.h"

#include "features/map/data/station_status_confirmation.h"
#include "platform/core/exception.h"
#include "platform/i18n/translator.h"

#include <cmath>

namespace korvanta {

StationDetailPanelState::StationDetailPanelState(ProviderContainer& container, FuelStation station, QObject* parent)
    : QObject(parent), station(std::move(station)), container_(container) {}

StationDetailPanelState::~StationDetailPanelState() = default;

void StationDetailPanelState::setStation(const FuelStation& next) {
    // Comparing ids only, so a newer record of the same station, such as one with a fresh status,
    // does not replace the copy.
    if (next.id == station.id) return;
    station = next;
    emit changed();
}

QString StationDetailPanelState::statusSourceText(const DateTime& now) const {
    // The unconfirmed text is shown unless the confidence is "confirmed" or there are at least two
    // confirmations; e.g. one confirmation with no confidence gives the unconfirmed text.
    if (station.statusConfidence.value_or(QString()) != u"confirmed" && station.confirmationCount < 2) {
        return platform::i18n::tr(QStringLiteral("map.status_unconfirmed_source"));
    }
    qint64 minutes = 0;
    if (station.lastConfirmedAt) {
        const qint64 ms = now.toQDateTime().toMSecsSinceEpoch() - station.lastConfirmedAt->toQDateTime().toMSecsSinceEpoch();
        // E.g. 150 000 ms gives 2 minutes; without lastConfirmedAt the line reports 0 minutes.
        minutes = ms / 60000;  // truncated towards zero
    }
    return platform::i18n::tr(QStringLiteral("map.status_confirmed_source"),
                              {{QStringLiteral("count"), QString::number(station.confirmationCount)},
                               {QStringLiteral("minutes"), QString::number(minutes)}});
}

void StationDetailPanelState::confirmStatus() {
    if (confirming) return;
    confirming = true;
    emit changed();
    // The id is captured now, so the reply can later be matched against whichever station is shown
    // then.
    scope_.launch(runConfirm(station.id));
}

Task<void> StationDetailPanelState::runConfirm(QString stationId) {
    try {
        auto confirm = container_.read(confirmStationStatusProvider);
        const QVariantMap reply = co_await confirm(stationId);
        // The reply belongs to the station that was confirmed; another one may be shown now.
        if (station.id == stationId) {
            FuelStation::Changes changes;
            const QVariant count = reply.value(QStringLiteral("confirmation_count"));
            // A missing or null count is counted locally as one more confirmation.
            if (!count.isValid() || count.isNull()) {
                changes.confirmationCount = station.confirmationCount + 1;
            } else if (count.typeId() == QMetaType::Double || count.typeId() == QMetaType::Int ||
                       count.typeId() == QMetaType::LongLong) {
                const double value = count.toDouble();
                if (!std::isfinite(value)) throw FormatException(QStringLiteral("confirmation_count is not a number"));
                // Only numeric types are accepted; a fractional count such as 3.7 is truncated to
                // 3.
                changes.confirmationCount = static_cast<qint64>(value);
            } else {
                throw FormatException(QStringLiteral("confirmation_count is not a number"));
            }
            const QVariant confidence = reply.value(QStringLiteral("status_confidence"));
            // A string confidence is taken, a missing or null one is left out of the changes, and
            // any other type fails the whole reply.
            if (confidence.typeId() == QMetaType::QString) {
                changes.statusConfidence = confidence.toString();
            } else if (confidence.isValid() && !confidence.isNull()) {
                throw FormatException(QStringLiteral("status_confidence is not a text"));
            }
            // The confirmation time is the device's clock, not a value from the reply.
            changes.lastConfirmedAt = DateTime::now();
            station = station.copyWith(changes);
            emit changed();
        }
        // Posted even when another station is shown now.
        emit noticeRequested(platform::i18n::tr(QStringLiteral("map.confirm_status")));
    } catch (...) {
        emit noticeRequested(platform::i18n::tr(QStringLiteral("common.error")) + QStringLiteral(": ") +
                             errorText(std::current_exception()));
    }
    // Reached after both success and a caught error, so a new confirmation can be started again.
    confirming = false;
    emit changed();
}

}  // namespace korvanta
