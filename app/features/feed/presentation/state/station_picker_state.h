// StationPickerState: the station picker sheet without widgets: the query, the found stations
// and the loading flag. Every query of two characters or more starts a search; only the answer
// to the newest query is shown (an older answer arriving late is dropped).
#pragma once

#include "platform/async/task_scope.h"
#include "platform/state/state.h"
#include "shared/models/fuel_station.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace korvanta {

// A found station as the sheet lists it.
struct StationPickerRow {
    std::optional<QString> address;
    std::optional<QString> brand;
    std::optional<QString> city;
    std::optional<QString> countryCode;
    QString id;
    QString name;

    static StationPickerRow fromStation(const FuelStation& station);
    // Flag, city and brand joined by " · ", then a line break and the trimmed address.
    QString subtitle() const;
    bool operator==(const StationPickerRow&) const = default;
};

class StationPickerState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumQuery = 2;

    explicit StationPickerState(ProviderContainer& container, QObject* parent = nullptr);
    ~StationPickerState() override;

    QString query;
    QList<StationPickerRow> stations;
    bool loading = false;

    void setQueryText(const QString& text);
    void clear();
    // Chooses a station for the feed's station filter.
    void choose(const StationPickerRow& row);
    // Clears the chosen station (the filter stays on station).
    void reset();
    // Whether the sheet shows "feed.station_search_empty".
    bool showsEmptyText() const { return !loading && stations.isEmpty() && query.size() >= kMinimumQuery; }

signals:
    void changed();

private:
    Task<void> search(QString text, quint64 sequence);

    ProviderContainer& container_;
    quint64 sequence_ = 0;
    platform::async::TaskScope scope_;  // last: destroyed first
};

}  // namespace korvanta
