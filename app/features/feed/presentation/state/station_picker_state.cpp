/*
 * Drives the station picker. setQueryText trims the query and either starts search or empties the
 * list. choose and reset write the feed's selected station and invalidate the live feed posts so
 * they reload. Each call to setQueryText bumps sequence_, and search keeps its result only while
 * its own number is still the latest.
 */
#include "features/feed/presentation/state/station_picker_state.h"

#include "core/utils/flag_emoji.h"
#include "features/feed/presentation/providers/feed_providers.h"
#include "features/feed/presentation/utils/feed_format.h"
#include "shared/repositories/station_repository.h"

namespace korvanta {

StationPickerRow StationPickerRow::fromStation(const FuelStation& station) {
    return {station.address, station.brand, station.city, station.countryCode, station.id, station.name};
}

QString StationPickerRow::subtitle() const {
    QStringList meta;
    // Blank parts are skipped: with only country "UA" and city "Lviv" the line is the flag, " · ",
    // "Lviv". With no parts but an address, the text starts with the line break.
    if (countryCode && !countryCode->isEmpty()) meta.append(flagEmoji(countryCode));
    if (city && !city->isEmpty()) meta.append(*city);
    if (brand && !brand->isEmpty()) meta.append(*brand);
    QString text = meta.join(QStringLiteral(" · "));
    const QString trimmedAddress = address.value_or(QString()).trimmed();
    if (!trimmedAddress.isEmpty()) {
        text += QLatin1Char('\n') + trimmedAddress;
    }
    return text;
}

StationPickerState::StationPickerState(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {}

StationPickerState::~StationPickerState() = default;

void StationPickerState::setQueryText(const QString& text) {
    query = text.trimmed();
    // The number rises even for short queries, so a search still running when the query is cleared
    // is dropped on return; typing "ky" then "kyi" makes the first answer stale.
    const quint64 sequence = ++sequence_;
    if (query.size() >= kMinimumQuery) {
        loading = true;
        emit changed();
        scope_.launch(search(query, sequence));
    } else {
        stations.clear();
        loading = false;
        emit changed();
    }
}

Task<void> StationPickerState::search(QString text, quint64 sequence) {
    try {
        const QList<FuelStation> found = co_await container_.read(stationRepositoryProvider)->searchStations(text);
        if (sequence != sequence_) {
            co_return;  // a newer query owns the list
        }
        stations.clear();
        for (const FuelStation& station : found) {
            stations.append(StationPickerRow::fromStation(station));
        }
    } catch (...) {
        // A stale failure changes nothing; a current one keeps the old rows but still clears
        // loading below.
        if (sequence != sequence_) {
            co_return;
        }
        // The previous list stays.
    }
    loading = false;
    emit changed();
}

void StationPickerState::clear() {
    setQueryText(QString());
}

void StationPickerState::choose(const StationPickerRow& row) {
    container_.set(feedSelectedStationProvider, std::optional<FeedStationChoice>(FeedStationChoice{row.id, row.name}));
    container_.invalidate(liveFeedPostsProvider);
}

void StationPickerState::reset() {
    container_.set(feedSelectedStationProvider, std::optional<FeedStationChoice>());
    container_.invalidate(liveFeedPostsProvider);
}

}  // namespace korvanta
